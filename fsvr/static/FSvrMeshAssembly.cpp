#include "fsvr/static/FSvrMeshAssembly.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrPartialL.h"

namespace ORV {

namespace {

FilamentKey keyOf(const FilamentCell& c)
{
    FilamentKey key;
    const double v[4] = {c.x, c.y, c.w, c.h};
    for (int i = 0; i < 4; ++i) std::memcpy(&key.bits[i], &v[i], sizeof(double));
    return key;
}

struct KeyHash {
    std::size_t operator()(const FilamentKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint64_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Threads for a loop of `work` kernel evaluations: serial for small loops, else the setting.
int threadsFor(const InductModel& m, std::size_t work)
{
#ifdef _OPENMP
    if (m.threads == 1 || work < 4096) return 1;
    const int t = m.threads > 0 ? m.threads : omp_get_max_threads();
    return std::max(1, t);
#else
    (void)m;
    (void)work;
    return 1;
#endif
}

// The filament number in the last assembly of each present filament (-1: none there); returns
// how many have one.
int64_t previousNumbers(const InductModel& m, const std::vector<FilamentKey>& keys, std::vector<int32_t>* memo)
{
    const int32_t n = static_cast<int32_t>(keys.size());
    memo->assign(static_cast<std::size_t>(n), -1);
    int64_t reused = 0;
    if (m.memo && !m.previousKeys.empty()) {
        std::unordered_map<FilamentKey, int32_t, KeyHash> previous;
        previous.reserve(m.previousKeys.size());
        for (std::size_t k = 0; k < m.previousKeys.size(); ++k)
            previous.emplace(m.previousKeys[k], static_cast<int32_t>(k));
        for (int32_t k = 0; k < n; ++k) {
            const auto it = previous.find(keys[k]);
            if (it != previous.end()) {
                (*memo)[k] = it->second;
                ++reused;
            }
        }
    }
    return reused;
}

// Kernel values of every filament pair into m->kernel. A pair of filaments that the last assembly
// also had (the same geometry) keeps its value; every other entry depends only on its two
// filaments, so the result depends neither on the reuse nor on the number of threads.
void kernelValues(InductModel* m, const std::vector<FilamentKey>& keys)
{
    const int32_t n = m->filamentCount;
    const std::vector<FilamentCell*>& leaf = m->leaves;
    const std::size_t pairs = fsvrPackedSize(n);
    m->kernel.resize(pairs);
    std::vector<int32_t> memo;
    const int64_t reused = previousNumbers(*m, keys, &memo);
    const double length = m->length;
    const double* previous = m->previousKernel.data();
    double* kernel = m->kernel.data();
    const int threads = threadsFor(*m, pairs - fsvrPackedSize(static_cast<int32_t>(reused)));
    TFSvrWorkerFailure kernelFailure;
#pragma omp parallel for schedule(dynamic, 8) num_threads(threads) if (threads > 1)
    for (int32_t k = 0; k < n; ++k) {
        if (kernelFailure.Failed()) continue;
        kernelFailure.Run("kernel", k, [&] {
            const FilamentCell* fk = leaf[k];
            double* row = kernel + fsvrPacked(k, 0);
            const int32_t mk = memo[k];
            for (int32_t l = 0; l <= k; ++l) {
                const int32_t ml = memo[l];
                if (mk >= 0 && ml >= 0) {
                    row[l] = previous[mk >= ml ? fsvrPacked(mk, ml) : fsvrPacked(ml, mk)];
                    continue;
                }
                const FilamentCell* fl = leaf[l];
                const double a = std::fabs(fk->x - fl->x) - 0.5 * (fk->w + fl->w);
                const double b = std::fabs(fk->y - fl->y) - 0.5 * (fk->h + fl->h);
                row[l] = fsvrPartialL(a, b, fk->h, fk->w, fl->w, fl->h, length);
            }
        });
    }
    kernelFailure.Rethrow();
    const int64_t reusedPairs = static_cast<int64_t>(fsvrPackedSize(static_cast<int32_t>(reused)));
    m->stats.memoHits += reusedPairs;
    m->stats.kernelCalls += static_cast<int64_t>(pairs) - reusedPairs;
}

// A = D^T Z D gathered element by element from the kernel values and the filament resistances
// res: column i of D is +1 at filament i and -1 at filament i + 1 when that filament continues
// the block of i. Below the diagonal every kernel value lies in the packed rows i and i + 1; the
// links enter as factors 0 and 1 (subtracting a zero changes nothing, so the sums are those of the
// plain case split).
void gatherMesh(InductModel* m, const std::vector<double>& res)
{
    const int32_t n = m->filamentCount;
    const int32_t order = n - m->layerMode;
    const double omega = m->freq * FSVR_OMEGA_PER_MHZ;
    const double* kernel = m->kernel.data();
    auto linked = [&](int32_t k) { return k < n && !m->blockStart[k]; };
    auto lk = [&](int32_t p, int32_t q) { return p >= q ? kernel[fsvrPacked(p, q)] : kernel[fsvrPacked(q, p)]; };
    auto rk = [&](int32_t p, int32_t q) { return p == q ? res[p] : 0.0; };
    std::vector<double> link(static_cast<std::size_t>(order) + 1);
    for (int32_t j = 0; j <= order; ++j) link[j] = linked(j + 1) ? 1.0 : 0.0;
    const int tA = threadsFor(*m, fsvrPackedSize(order) / 4);
    TFSvrWorkerFailure assemblyFailure;
#pragma omp parallel for schedule(dynamic, 16) num_threads(tA) if (tA > 1)
    for (int32_t i = 0; i < order; ++i) {
        if (assemblyFailure.Failed()) continue;
        assemblyFailure.Run("assembly", i, [&] {
            const bool di = linked(i + 1);
            const double fi = di ? 1.0 : 0.0;
            cxNumber* row = m->mesh.elem + fsvrPacked(i, 0);
            const double* ki = kernel + fsvrPacked(i, 0);
            const double* kn = di ? kernel + fsvrPacked(i + 1, 0) : ki;  // row i + 1 (unused when unlinked)
            const double* lj = link.data();
            for (int32_t j = 0; j + 1 < i; ++j) {
                const double lsum = ((ki[j] - fi * kn[j]) - lj[j] * ki[j + 1]) + (fi * lj[j]) * kn[j + 1];
                row[j] = cxNumber(0.0, omega * lsum);
            }
            // The last two columns hold the resistances and the kernel value above row i.
            for (int32_t j = std::max(0, i - 1); j <= i; ++j) {
                const bool dj = linked(j + 1);
                double lsum = lk(i, j);
                double rsum = rk(i, j);
                if (di) {
                    lsum -= lk(i + 1, j);
                    rsum -= rk(i + 1, j);
                }
                if (dj) {
                    lsum -= lk(i, j + 1);
                    rsum -= rk(i, j + 1);
                }
                if (di && dj) {
                    lsum += lk(i + 1, j + 1);
                    rsum += rk(i + 1, j + 1);
                }
                row[j] = cxNumber(rsum, omega * lsum);
            }
        });
    }
    assemblyFailure.Rethrow();
}

}  // namespace

int32_t fsvrAssembleZ(InductModel* m)
{
    const int32_t n = m->filamentCount;
    const int32_t order = n - m->layerMode;
    const double omega = m->freq * FSVR_OMEGA_PER_MHZ;
    const std::vector<FilamentCell*>& leaf = m->leaves;
    std::vector<FilamentKey> keys(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) keys[k] = keyOf(*leaf[k]);
    // The same filaments in the same blocks give the same matrix: the last one stays, factored or not.
    if (m->memo && (m->factored ? m->factor.order : m->mesh.order) == order && (m->factored || m->mesh.elem) &&
        keys == m->previousKeys && m->blockStart == m->previousBlocks) {
        ++m->stats.reusedSystems;
        return 0;
    }
    m->factored = false;
    std::vector<cxNumber>().swap(m->factor.a);
    fsvrCSymFree(&m->mesh);
    fsvrCVectorFree(&m->selfZ);
    if (fsvrCSymNew(&m->mesh, order) != 0 || fsvrCVectorNew(&m->selfZ, n) != 0) return FSvrCode::MEMORY;
    kernelValues(m, keys);

    // Filament resistances and self impedances.
    const double length = m->length;
    std::vector<double> res(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const FilamentCell* f = leaf[k];
        res[k] = length * 1e6 / (f->sigma * f->w * f->h);
        m->selfZ.elem[k] = cxNumber(res[k], omega * m->kernel[fsvrPacked(k, k)]);
    }
    gatherMesh(m, res);
    m->previousKernel.swap(m->kernel);
    std::vector<double>().swap(m->kernel);
    m->previousKeys.swap(keys);
    m->previousBlocks = m->blockStart;
    return 0;
}

}  // namespace ORV

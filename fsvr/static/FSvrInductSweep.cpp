// Impedance assembly of the filament model and the sweep over the excited conductors.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include <unistd.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrInductModel.h"
#include "fsvr/static/FSvrPartialL.h"
#include "fsvr/static/FSvrTwoLevel.h"

namespace ORV {

namespace {

InductStats gLastStats;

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

}  // namespace

const InductStats& fsvrStaticLastStats() { return gLastStats; }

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

    // Kernel values of every filament pair. A pair of filaments that the last assembly also had
    // (the same geometry) keeps its value; every other entry depends only on its two filaments,
    // so the result depends neither on the reuse nor on the number of threads.
    const std::size_t pairs = fsvrPackedSize(n);
    m->kernel.resize(pairs);
    std::vector<int32_t> memo(static_cast<std::size_t>(n), -1);
    int64_t reused = 0;
    if (m->memo && !m->previousKeys.empty()) {
        std::unordered_map<FilamentKey, int32_t, KeyHash> previous;
        previous.reserve(m->previousKeys.size());
        for (std::size_t k = 0; k < m->previousKeys.size(); ++k)
            previous.emplace(m->previousKeys[k], static_cast<int32_t>(k));
        for (int32_t k = 0; k < n; ++k) {
            const auto it = previous.find(keys[k]);
            if (it != previous.end()) {
                memo[k] = it->second;
                ++reused;
            }
        }
    }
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

    // Filament resistances and self impedances.
    std::vector<double> res(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const FilamentCell* f = leaf[k];
        res[k] = length * 1e6 / (f->sigma * f->w * f->h);
        m->selfZ.elem[k] = cxNumber(res[k], omega * kernel[fsvrPacked(k, k)]);
    }

    // A = D^T Z D gathered element by element: column i of D is +1 at filament i and -1 at
    // filament i + 1 when that filament continues the block of i. Below the diagonal every
    // kernel value lies in the packed rows i and i + 1; the links enter as factors 0 and 1
    // (subtracting a zero changes nothing, so the sums are those of the plain case split).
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
    m->previousKernel.swap(m->kernel);
    std::vector<double>().swap(m->kernel);
    m->previousKeys.swap(keys);
    m->previousBlocks = m->blockStart;
    return 0;
}

int32_t fsvrCSymSolve(InductModel* m, cxNumber* x, int32_t nrhs)
{
    // The iteration needs some n / 4 to n steps on these systems, each a product of the whole
    // matrix: the blocked factorisation costs less, and its solves take every right-hand side.
    const int32_t threads = m->threads;
    if (!m->factored) {
        const int32_t status = fsvrCSymFactor(m->mesh, &m->factor, threads);
        if (status != 0) return status;
        m->factored = true;
        ++m->stats.factorisations;
        // The factor holds the system from here on.
        fsvrCSymFree(&m->mesh);
    }
    m->stats.solves += nrhs;
    return fsvrCSymFactorSolve(m->factor, x, nrhs, threads);
}

int32_t fsvrReduceZ(InductModel* m)
{
    const int32_t k = m->currents.order;
    CSymMatrix z{};
    int32_t status = fsvrCSymNew(&z, k);
    if (status == 0) status = fsvrCSymInverse(m->currents, &z);
    if (status == 0) {
        const double omega = m->freq * FSVR_OMEGA_PER_MHZ;
        for (std::size_t e = 0; e < fsvrPackedSize(k); ++e) {
            m->resultR[e] = z.elem[e].real();
            m->resultL[e] = z.elem[e].imag() / omega;
        }
    }
    fsvrCSymFree(&z);
    return status;
}

namespace {

// Threads of the sweep over the excitations: each refines and solves its own excitations on a
// model of its own (the kernel loops and the factorisations in it then run serially).
int excitationThreads(int32_t setting, int32_t excitations)
{
#ifdef _OPENMP
    if (setting == 1 || excitations < 2 || omp_in_parallel()) return 1;
    const int t = setting > 0 ? setting : omp_get_max_threads();
    return std::max(1, std::min<int>(t, excitations));
#else
    (void)setting;
    (void)excitations;
    return 1;
#endif
}

// Memory the parallel workers may take (an eighth of the machine's), and a worker's bytes per
// square unknown at its peak (packed mesh matrix, full factor, packed kernel values, some slack).
std::size_t workerMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return std::size_t(1) << 30;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size) / 8;
}
constexpr double kWorkerBytes = 32.0;
// Growth of the systems by the refinement from the first one (2.4 in the stack-ups measured).
constexpr double kGrowth = 2.5;

void addStats(const InductStats& from, InductStats* to)
{
    to->kernelCalls += from.kernelCalls;
    to->memoHits += from.memoHits;
    to->maxFilaments = std::max(to->maxFilaments, from.maxFilaments);
    to->solves += from.solves;
    to->factorisations += from.factorisations;
    to->reusedSystems += from.reusedSystems;
    to->iterations += from.iterations;
}

// The cells of excitation i's first system: the skin split of the conductors, graded from the faces
// while the filaments stay within the cap, and the plane cells.
void splitCells(InductModel* m, int32_t i)
{
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    int64_t filaments = 0;
    for (int32_t r = 0; r < records; ++r) {
        std::vector<FilamentCell*>& cells = m->conductors[r].cells;
        const int32_t end = r == records - 1 ? m->planeSlotStart : static_cast<int32_t>(cells.size());
        for (int32_t c = 0; c < end; ++c)
            if (cells[c]) {
                const double delta = fsvrSkinDepth(cells[c]->sigma, m->freq);
                fsvrSkinSplit(cells[c], delta);
                const int64_t room = m->maxFilaments > 0 ? std::max<int64_t>(1, m->maxFilaments - filaments) : 0;
                filaments += fsvrSkinGrade(cells[c], delta, room);
            }
    }
    fsvrPlaneCells(m, i);
}

void releaseChildren(InductModel* m)
{
    for (InductConductor& rec : m->conductors)
        for (FilamentCell* cell : rec.cells) fsvrReleaseChildren(cell);
}

// The refinement of excitation i on model m, from the conductor cells as built (leaves) to the
// conductor currents of the last solve in cur; the cells are leaves again after. Every
// excitation starts from the same cells, so its currents do not depend on the ones before.
//
// Only the conductors that carry the excitation's current refine: the excited one, the return
// (loop mode) and, from the first solve on, every conductor whose net current is at least
// kJoinShare of the excited one's. Each step trial-splits their strongest filaments: the regrid
// fraction of all filaments, or where that is fewer that fraction of theirs (at least kLeastShare
// of theirs in the first kShareSteps steps), so an excitation's refined part does not grow with
// the number of conductors; the others keep the cells of the first system. After at least kLeastSteps
// (kShareSteps for a single line, which has no mutual entries)
// steps (within the maximum regrid count; the real parts, hence R and above all its off-diagonal
// entries, converge slowly and not monotonically, so a step-to-step test after four steps stops
// up to 8% short of them) the refinement stops once every refining conductor's
// current moved by at most the regrid threshold of the excited conductor's current (real and
// imaginary parts apart). The refined systems are solved by the iteration over the first system's
// factor (fsvrTwoLevelSolve) while the refining conductors hold at most kInnerShare of the
// unknowns, else (or when it does not converge) by the factorisation.
int32_t excite(InductModel* m, int32_t i, std::vector<cxNumber>* cur)
{
    constexpr double kJoinShare = 0.1;
    constexpr double kLeastShare = 0.2;
    constexpr int32_t kShareSteps = 4;
    constexpr int32_t kLeastSteps = 6;
    constexpr double kInnerShare = 0.7;
    constexpr double kIterationTolerance = 1e-10;
    constexpr int32_t kMostIterations = 200;
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    const int32_t k = records - m->layerMode;
    const bool loop = m->layerMode == 1;
    std::vector<cxNumber> prev(static_cast<std::size_t>(k), cxNumber(0.0, 0.0));
    cur->assign(static_cast<std::size_t>(k), cxNumber(0.0, 0.0));
    std::vector<cxNumber> x;
    const int32_t maxSteps = std::max(1, m->maxRegrid);
    // A single line has no mutual entries: the steps beyond the fourth are for those.
    const int32_t leastSteps = std::min(maxSteps, k > 1 ? kLeastSteps : kShareSteps);
    m->refinable.assign(static_cast<std::size_t>(records), m->refineAll ? 1 : 0);
    m->refinable[i] = 1;
    if (loop) m->refinable[records - 1] = 1;
    splitCells(m, i);
    TwoLevelCoarse coarse;
    std::vector<int32_t> baseOf, inner;
    std::vector<double> area;
    double f = 1.0, g = 1.0;
    int32_t status = 0;
    for (int32_t step = 0;
         step < maxSteps && (step < leastSteps || !(f <= m->regridThresh && g <= m->regridThresh)); ++step) {
        if (step == 1)
            for (int32_t c = 0; c < k; ++c)
                if (std::abs((*cur)[c]) >= kJoinShare * std::abs((*cur)[i])) m->refinable[c] = 1;
        if (step > 0) {
            m->leastShare = step <= kShareSteps ? kLeastShare : 0.0;
            fsvrRefine(m, x.data());
        }
        fsvrNumberFilaments(m);
        m->stats.maxFilaments = std::max(m->stats.maxFilaments, m->filamentCount);
        status = fsvrAssembleZ(m);
        if (status != 0) break;
        const int32_t order = m->filamentCount - m->layerMode;
        x.assign(static_cast<std::size_t>(order), cxNumber(0.0, 0.0));
        // Unit voltage on conductor i against the return (loop) or the others (partial).
        auto last = [&](int32_t c) {
            return (c + 1 < records ? m->conductors[c + 1].first : m->filamentCount) - 1;
        };
        x[last(i)] = 1.0;
        if (loop && i > 0) x[last(i - 1)] = -1.0;
        // The patterns inside the refining conductors (their cumulative unknowns but the last).
        inner.clear();
        if (step > 0 && m->mesh.elem)
            for (int32_t r = 0; r < records; ++r)
                if (m->refinable[r])
                    for (int32_t q = m->conductors[r].first; q < std::min(order, last(r)); ++q) inner.push_back(q);
        int32_t solved = -1;
        if (!inner.empty() && static_cast<double>(inner.size()) < kInnerShare * order &&
            fsvrTwoLevelMap(*m, coarse, &baseOf, &area)) {
            std::vector<cxNumber> b(x);
            TwoLevelStats ts;
            solved = fsvrTwoLevelSolve(m->mesh, coarse, baseOf, area, m->blockStart, inner, m->threads, b.data(),
                                       x.data(), kIterationTolerance, kMostIterations, &ts);
            m->stats.iterations += ts.iterations;
            if (solved == FSvrCode::MEMORY) {
                status = solved;
                break;
            }
            if (solved == 0) ++m->stats.solves;
            else x.swap(b);
        }
        if (solved != 0) {
            solved = fsvrCSymSolve(m, x.data());
            if (solved != 0) {
                status = solved == FSvrCode::MEMORY ? solved : -1;
                break;
            }
        }
        // The first system is the coarse level of the later ones (an excitation of one step keeps
        // its factor for the next excitation of the same system).
        if (step == 0 && m->factored && maxSteps > 1) fsvrTwoLevelCoarse(m, &coarse);
        for (int32_t c = 0; c < k; ++c) {
            (*cur)[c] = x[last(c)];
            if (loop && c > 0) (*cur)[c] -= x[last(c - 1)];
        }
        const double re = std::fabs((*cur)[i].real()), im = std::fabs((*cur)[i].imag());
        f = g = 0.0;
        for (int32_t c = 0; c < k; ++c)
            if (m->refinable[c]) {
                f = std::max(f, std::fabs(prev[c].real() - (*cur)[c].real()) / re);
                g = std::max(g, std::fabs(prev[c].imag() - (*cur)[c].imag()) / im);
            }
        prev = *cur;
    }
    m->refinable.clear();
    m->leastShare = 0.0;
    releaseChildren(m);
    return status;
}

int32_t sweep(InductJob* job, InductModel* m)
{
    const FSvrStaticTuning& tuning = fsvrStaticTuning();
    m->threads = tuning.threads;
    m->memo = tuning.memo;
    m->maxFilaments = tuning.maxFilaments;
    m->refineAll = tuning.refineAll;
    if (fsvrBuildModel(*job, m) != 0) return -1;
    const int32_t records = static_cast<int32_t>(m->conductors.size());
    const int32_t k = records - m->layerMode;
    if (k < 1) return -1;
    std::vector<std::vector<cxNumber>> columns(static_cast<std::size_t>(k));
    // As many workers as the memory holds, each at the system size the refinement is expected to
    // reach from the first one.
    int workers = excitationThreads(tuning.workers > 0 ? tuning.workers : tuning.threads, k);
    if (workers > 1) {
        splitCells(m, 0);
        fsvrNumberFilaments(m);
        const double n = kGrowth * static_cast<double>(m->filamentCount);
        releaseChildren(m);
        const double fit = std::floor(static_cast<double>(workerMemory()) / (kWorkerBytes * n * n));
        workers = static_cast<int>(std::max(1.0, std::min(static_cast<double>(workers), fit)));
    }
    // What an excitation throws, in either path, becomes the sweep's code with its cause. The
    // lowest excitation that fails is the one reported: excitations above it are passed over,
    // those below it still run.
    TFSvrWorkerFailure failure;
    std::vector<int32_t> codes(static_cast<std::size_t>(k), 0);
    std::atomic<int32_t> lowest(k);
    auto failedAt = [&lowest](int32_t i) {
        int32_t seen = lowest.load();
        while (i < seen && !lowest.compare_exchange_weak(seen, i)) {
        }
    };
    if (workers == 1) {
        for (int32_t i = 0; i < k && lowest.load() == k; ++i)
            if (!failure.Run("excitation", i, [&] { codes[i] = excite(m, i, &columns[i]); }) || codes[i] != 0)
                failedAt(i);
    } else {
        std::vector<InductStats> stats(static_cast<std::size_t>(workers));
#pragma omp parallel num_threads(workers)
        {
            // The worker's own model; a failed build fails each excitation it takes.
            InductModel w;
            int32_t built = 0;
            TFSvrWorkerFailure buildFailure;
            buildFailure.Run("model", 0, [&] {
                w.threads = 1;
                w.memo = m->memo;
                w.maxFilaments = m->maxFilaments;
                w.refineAll = m->refineAll;
                built = fsvrBuildModel(*job, &w) == 0 ? 0 : -1;
            });
#pragma omp for schedule(dynamic, 1)
            for (int32_t i = 0; i < k; ++i) {
                if (i > lowest.load()) continue;
                const bool ran = failure.Run("excitation", i, [&] {
                    if (buildFailure.Failed()) buildFailure.Rethrow();
                    codes[i] = built != 0 ? built : excite(&w, i, &columns[i]);
                });
                if (!ran || codes[i] != 0) failedAt(i);
            }
#ifdef _OPENMP
            stats[static_cast<std::size_t>(omp_get_thread_num())] = w.stats;
#endif
        }
        for (const InductStats& st : stats) addStats(st, &m->stats);
    }
    const int32_t first = lowest.load();
    if (first < k) {
        std::string cause;
        const int32_t code = failure.Failed() && failure.Item() == first ? failure.Code(&cause) : codes[first];
        if (!cause.empty())
            job->cause = "Failure in INDUCT (excitation of conductor " + std::to_string(first + 1) + "): " + cause;
        return code;
    }
    // Column i of Y; entries above it are averaged with the excitations before.
    for (int32_t i = 0; i < k; ++i) {
        const std::vector<cxNumber>& cur = columns[i];
        for (int32_t c = 0; c < k; ++c) {
            if (c >= i)
                m->currents.elem[fsvrPacked(c, i)] = cur[c];
            else
                m->currents.elem[fsvrPacked(i, c)] = 0.5 * (m->currents.elem[fsvrPacked(i, c)] + cur[c]);
        }
    }
    if (fsvrReduceZ(m) != 0) return -1;
    job->rows = k;
    job->resistance.assign(static_cast<std::size_t>(k) * k, 0.0);
    job->inductance.assign(static_cast<std::size_t>(k) * k, 0.0);
    for (int32_t r = 0; r < k; ++r) {
        for (int32_t c = 0; c < k; ++c) {
            const std::size_t e = r >= c ? fsvrPacked(r, c) : fsvrPacked(c, r);
            job->resistance[static_cast<std::size_t>(r) * k + c] = m->resultR[e];
            job->inductance[static_cast<std::size_t>(r) * k + c] = m->resultL[e] * 1e9;
        }
    }
    return 0;
}

}  // namespace

int32_t fsvrInductSweep(InductJob* job)
{
    int32_t status = 0;
    InductStats stats;
    job->cause.clear();
    TFSvrWorkerFailure failure;
    failure.Run("sweep", 0, [&] {
        InductModel model;
        status = sweep(job, &model);
        stats = model.stats;
    });
    std::string cause;
    if (const int32_t code = failure.Code(&cause)) {
        status = code;
        if (code != FSvrCode::MEMORY) job->cause = "Failure in INDUCT: " + cause;
    }
    gLastStats = stats;
    return status;
}

}  // namespace ORV

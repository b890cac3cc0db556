#include "fsvr/engine/FSvrInductanceCurve.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/engine/FSvrLowerInverse.h"

namespace ORV {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A stretch between two knots is kept when its middle point's solve lies within this share of
// sqrt(L_ii L_jj) of its interpolation: the solves' L(f) is smooth in log f, so the table keeps
// well within 3% of them.
constexpr double kTolerance = 0.01;
// A stretch of more than this ratio is halved whatever its middle point gave (one solve may meet
// a curve of changing slope by chance).
constexpr double kLongestKept = 30.0;
// A stretch of less than this ratio is not halved (a dense table is not solved at every point).
constexpr double kShortest = 1.4142135623730951;

// The first-system solves of the curve, released with it.
struct OwnedSets {
    std::vector<FSvrRlgc*> sets;
    ~OwnedSets()
    {
        for (FSvrRlgc* s : sets) fsvrFreeRlgc(s);
    }
};

}  // namespace

int32_t fsvrInternalInductance(double** R, double** R0, int32_t n, double f, std::vector<double>* X)
{
    const double scale = 1e9 / (kTwoPi * f);
    X->assign(static_cast<std::size_t>(n) * n, 0.0);
    FSvrMatrix* inv = nullptr;
    const int32_t code = fsvrLowerInverse(R, n, &inv);
    if (code == FSvrCode::MEMORY) return code;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            double x = R[i][j];
            if (inv) {
                for (int32_t k = 0; k < n; ++k)
                    for (int32_t l = 0; l < n; ++l) x -= R0[i][k] * inv->elem[k * n + l] * R0[l][j];
            } else {
                x -= R0[i][j];
            }
            (*X)[static_cast<std::size_t>(i) * n + j] = x * scale;
        }
    fsvrFreeMatrix(inv);
    return 0;
}

double FSvrLCurve::Excess(int32_t i, int32_t j, double f) const
{
    const std::size_t count = freqs.size();
    const std::size_t at = static_cast<std::size_t>(i) * n + j;
    auto value = [&](std::size_t k) { return excess[k * n * n + at]; };
    if (count == 0) return 0.0;
    if (!(f > freqs[0])) return value(0);
    if (!(f < freqs[count - 1])) return value(count - 1);
    std::size_t k = 1;
    while (k + 1 < count && freqs[k] < f) ++k;
    return fsvrKnotValue(f, freqs[k - 1], value(k - 1), freqs[k], value(k));
}

int32_t fsvrInductanceCurve(TFSvrBase* statics, FSvrSettings* s, double fLow, const FSvrRlgc* low,
                            const FSvrRSolves& between, double w, const FSvrRlgc* high, double** staticL,
                            FSvrLCurve* curve)
{
    const int32_t n = low->n;
    std::vector<double> xw;
    if (int32_t code = fsvrInternalInductance(high->R, low->R, n, w, &xw)) return code;
    // Without the static solver's L at w, it is the external inductance and the internal one.
    std::vector<double> ownRows;
    std::vector<double*> own;
    if (!staticL) {
        ownRows.resize(static_cast<std::size_t>(n) * n);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) ownRows[i * n + j] = high->L[i][j] + xw[i * n + j];
            own.push_back(&ownRows[static_cast<std::size_t>(i) * n]);
        }
        staticL = own.data();
    }
    auto excessOf = [&](double** L, int32_t i, int32_t j) { return L[i][j] - staticL[i][j] + xw[i * n + j]; };

    // The knots' L by frequency: the low and the high solve and those between.
    std::map<double, double**> knots{{fLow, low->L}, {w, staticL}};
    for (std::size_t k = 0; k < between.freqs.size(); ++k) knots[between.freqs[k]] = between.sets[k]->L;

    OwnedSets owned;
    int32_t code = 0;
    if (statics && s && s->points > 1) {
        const std::vector<double> table = fsvrSweepFrequencies(s, s->points, fLow, w);
        const int32_t last = static_cast<int32_t>(table.size()) - 1;
        // A table point's knot (its first and last point are the low and the high solve).
        auto knotAt = [&](int32_t k) -> double** {
            if (k == 0) return low->L;
            if (k == last) return staticL;
            const auto found = knots.find(table[k]);
            return found == knots.end() ? nullptr : found->second;
        };
        auto freqAt = [&](int32_t k) { return k == 0 ? fLow : k == last ? w : table[k]; };
        std::vector<std::pair<int32_t, int32_t>> stretches;
        for (int32_t a = 0, b = 1; b <= last; ++b)
            if (knotAt(b)) {
                stretches.emplace_back(a, b);
                a = b;
            }
        while (!stretches.empty() && code == 0) {
            const auto [a, b] = stretches.back();
            stretches.pop_back();
            const double fa = freqAt(a), fb = freqAt(b);
            if (b - a < 2 || !(fb / fa >= kShortest)) continue;
            // The point nearest the middle in log f.
            const double middle = std::sqrt(fa) * std::sqrt(fb);
            int32_t m = a + 1;
            for (int32_t k = a + 2; k < b; ++k)
                if (std::fabs(std::log(table[k] / middle)) < std::fabs(std::log(table[m] / middle))) m = k;
            double** Lm = knotAt(m);
            if (!Lm) {
                FSvrRlgc* set = nullptr;
                if (fsvrNewRlgc(n, &set)) {
                    code = FSvrCode::MEMORY;
                    break;
                }
                owned.sets.push_back(set);
                s->fStart = s->fStop = table[m];
                code = statics->Solve(set, FSVR_SOLVE_FIRST_SYSTEM);
                if (code != 0) break;
                knots[table[m]] = Lm = set->L;
            }
            double** La = knotAt(a);
            double** Lb = knotAt(b);
            bool kept = fb / fa <= kLongestKept;
            for (int32_t i = 0; i < n && kept; ++i)
                for (int32_t j = 0; j <= i && kept; ++j) {
                    const double guess =
                        fsvrKnotValue(table[m], fa, excessOf(La, i, j), fb, excessOf(Lb, i, j));
                    const double scale = std::sqrt(std::fabs(Lm[i][i] * Lm[j][j]));
                    kept = std::fabs(excessOf(Lm, i, j) - guess) <= kTolerance * scale;
                }
            if (!kept) {
                stretches.emplace_back(a, m);
                stretches.emplace_back(m, b);
            }
        }
        s->fStart = s->fStop = w;
    }
    if (code != 0) return code;
    curve->n = n;
    curve->freqs.clear();
    curve->excess.clear();
    for (const auto& [f, L] : knots) {
        curve->freqs.push_back(f);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) curve->excess.push_back(excessOf(L, i, j));
    }
    return 0;
}

}  // namespace ORV

/*
 * Solves a refined mesh system iteratively with the help of an earlier, coarser factorisation.
 * Before refining, the factor moves out of the model into the coarse level; after refining, each
 * present filament is mapped to the coarse one that contains it, and both go into the solve. There
 * GMRES alternates the preconditioner's Apply with fsvrPackedMatVec. The unknowns are running sums
 * of the filament currents that restart at each block start, so Apply converts between sums and
 * currents on both levels. The preconditioner refers to the coarse level and the maps without
 * copying them, so they must stay unchanged while a solve runs.
 */
#include "fsvr/static/FSvrTwoLevel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "fsvr/core/FSvrCodes.h"

namespace ORV {

// Call this while the model still holds the factor and leaves of the same system, since index,
// area and block starts are read from the present numbering.
void fsvrTwoLevelCoarse(InductModel* m, TwoLevelCoarse* coarse)
{
    const int32_t n = m->filamentCount;
    coarse->index.clear();
    coarse->area.resize(static_cast<std::size_t>(n));
    for (int32_t q = 0; q < n; ++q) {
        // The key is the cell's address. A leaf that is split later stays in the tree as an inner
        // cell, so fsvrTwoLevelMap still meets it on the way down to its parts; the cells must
        // therefore not be freed while the coarse level is in use.
        coarse->index[m->leaves[q]] = q;
        coarse->area[q] = m->leaves[q]->w * m->leaves[q]->h;
    }
    coarse->blockStart = m->blockStart;
    coarse->filaments = n;
    // The factor is moved, not copied. The empty factor and the cleared flag then keep the model
    // from solving with what is left behind.
    coarse->factor = std::move(m->factor);
    m->factor = CSymFactor{};
    m->factored = false;
}

// Walks every cell tree and carries the last coarse filament met down to the leaves. Position k in
// the outputs is the order of the walk, which must equal the order of the model's own filament
// numbering. After a false return the outputs are only partly filled.
bool fsvrTwoLevelMap(const InductModel& m, const TwoLevelCoarse& coarse, std::vector<int32_t>* base,
                     std::vector<double>* area)
{
    const int32_t n = m.filamentCount;
    base->assign(static_cast<std::size_t>(n), -1);
    area->assign(static_cast<std::size_t>(n), 0.0);
    int32_t k = 0;
    bool ok = true;
    // Leaves in the numbering's order: records, cells, depth first.
    std::function<void(const FilamentCell*, int32_t)> walk = [&](const FilamentCell* c, int32_t b) {
        // Above the coarse leaves b is still -1, which becomes a failure only if a leaf is reached
        // without passing a coarse filament.
        const auto it = coarse.index.find(c);
        if (it != coarse.index.end()) b = it->second;
        if (c->childCount == 0) {
            // The test on k also keeps the writes below inside the arrays when the trees hold more
            // leaves than filamentCount.
            if (k >= n || b < 0) {
                ok = false;
                return;
            }
            (*base)[k] = b;
            (*area)[k] = c->w * c->h;
            ++k;
            return;
        }
        for (int32_t q = 0; q < c->childCount; ++q) walk(c->children[q], b);
    };
    for (const InductConductor& rec : m.conductors)
        for (const FilamentCell* cell : rec.cells)
            if (cell) walk(cell, -1);
    // Fewer leaves than n would leave entries at -1, which the solve would use as indices.
    return ok && k == n;
}

// Only the lower triangle is stored, so each element off the diagonal is used twice: in row i's
// own sum and, mirrored, in y[j]. Nothing is conjugated, because A is symmetric and not Hermitian.
// v and y must not overlap, since y is cleared first.
void fsvrPackedMatVec(const CSymMatrix& a, const cxNumber* v, cxNumber* y)
{
    // The complex products spelled out (the same operations as std::complex's, without its
    // checks for infinite parts, which keep the loop from being vectorised).
    const int32_t n = a.order;
    double* yd = reinterpret_cast<double*>(y);
    const double* vd = reinterpret_cast<const double*>(v);
    for (int32_t i = 0; i < n; ++i) y[i] = cxNumber(0.0, 0.0);
    for (int32_t i = 0; i < n; ++i) {
        const double* row = reinterpret_cast<const double*>(a.elem + fsvrPacked(i, 0));
        const double vr = vd[2 * i], vm = vd[2 * i + 1];
        double sr = 0.0, sm = 0.0;
        for (int32_t j = 0; j < i; ++j) {
            const double ar = row[2 * j], am = row[2 * j + 1];
            const double xr = vd[2 * j], xm = vd[2 * j + 1];
            sr += ar * xr - am * xm;
            sm += ar * xm + am * xr;
            yd[2 * j] += ar * vr - am * vm;
            yd[2 * j + 1] += ar * vm + am * vr;
        }
        // The diagonal has no mirror and is added once. Later rows still add their mirrored terms
        // to y[i], so it is final only after the whole loop.
        y[i] += cxNumber(sr, sm) + a.elem[fsvrPacked(i, i)] * v[i];
    }
}

namespace {

// The preconditioner z = P A0^-1 P^T r + E A_II^-1 E^T r. P carries the coarse level's currents to
// the refined filaments, each filament taking its coarse filament's current by its share of the
// area; A0 is the coarse level's system. A_II is the block of A over the inner unknowns, factored
// once when the preconditioner is made; E^T picks those unknowns out of r, E adds them back.
class TwoLevel {
public:
    // Throws std::bad_alloc when memory runs out; a block that cannot be factored only leaves
    // Ready false. base must hold valid coarse indices, as fsvrTwoLevelMap gives them when it
    // returns true.
    TwoLevel(const CSymMatrix& a, const TwoLevelCoarse& coarse, const std::vector<int32_t>& base,
             const std::vector<double>& area, const std::vector<uint8_t>& blockStart,
             const std::vector<int32_t>& inner, int32_t threads)
        : mCoarse(coarse), mBase(base), mBlockStart(blockStart), mInner(inner)
    {
        const int32_t n = static_cast<int32_t>(base.size());
        mOrder = a.order;
        mShare.resize(static_cast<std::size_t>(n));
        // A part of area 2 in a coarse filament of area 8 gets the share 0.25. The shares of all
        // parts of one coarse filament add up to 1, so the total current is kept.
        for (int32_t k = 0; k < n; ++k) mShare[k] = area[k] / coarse.area[base[k]];
        const int32_t order = static_cast<int32_t>(inner.size());
        if (order > 0) {
            CSymMatrix sub{};
            if (fsvrCSymNew(&sub, order) != 0) throw std::bad_alloc();
            for (int32_t i = 0; i < order; ++i) {
                const int32_t p = inner[i];
                for (int32_t j = 0; j <= i; ++j) {
                    const int32_t q = inner[j];
                    // Only elements with row >= column are stored, so the indices are swapped for
                    // the other half.
                    sub.elem[fsvrPacked(i, j)] = p >= q ? a.elem[fsvrPacked(p, q)] : a.elem[fsvrPacked(q, p)];
                }
            }
            const int32_t status = fsvrCSymFactor(sub, &mInnerFactor, threads);
            fsvrCSymFree(&sub);
            if (status == FSvrCode::MEMORY) throw std::bad_alloc();
            mInnerOk = status == 0;
        }
        mInnerWork.resize(static_cast<std::size_t>(order));
        mFine.resize(static_cast<std::size_t>(n));
        mCoarseWork.resize(static_cast<std::size_t>(coarse.filaments));
    }

    // Without inner unknowns the coarse correction works alone and there is no factor to wait for.
    bool Ready() const { return mInner.empty() || mInnerOk; }

    // Overwrites z with the preconditioned r, both of length mOrder. The work vectors are members,
    // so two calls on one object must not run at the same time.
    int32_t Apply(const cxNumber* r, cxNumber* z)
    {
        const int32_t n = static_cast<int32_t>(mBase.size());
        const int32_t n0 = mCoarse.filaments;
        const int32_t order0 = mCoarse.factor.order;
        // Restriction: reverse cumulative sums within blocks, area shares, coarse differences.
        cxNumber run(0.0, 0.0);
        // Transpose of the running sums below: within one block, r = 1, 2, 3 gives 6, 5, 3. Going
        // backwards, the sum is cleared after the block's first filament has been stored. A last
        // filament without an unknown counts as zero.
        for (int32_t k = n - 1; k >= 0; --k) {
            run += k < mOrder ? r[k] : cxNumber(0.0, 0.0);
            mFine[k] = run;
            if (mBlockStart[k]) run = cxNumber(0.0, 0.0);
        }
        std::fill(mCoarseWork.begin(), mCoarseWork.end(), cxNumber(0.0, 0.0));
        for (int32_t k = 0; k < n; ++k) mCoarseWork[mBase[k]] += mShare[k] * mFine[k];
        std::vector<cxNumber>& s = mCoarseWork;
        // Transpose of the coarse differences below. Going upwards, s[j + 1] still holds its old
        // value when s[j] needs it.
        for (int32_t j = 0; j < order0; ++j)
            if (j + 1 < n0 && !mCoarse.blockStart[j + 1]) s[j] -= s[j + 1];
        if (n0 > order0) s[order0] = cxNumber(0.0, 0.0);
        if (fsvrCSymFactorSolve(mCoarse.factor, s.data(), 1, 1) != 0) return FSVR_CSYM_BREAKDOWN;
        // Prolongation: coarse currents, shared by area, cumulative within blocks.
        cxNumber prev(0.0, 0.0);
        for (int32_t j = 0; j < n0; ++j) {
            const cxNumber xj = j < order0 ? s[j] : cxNumber(0.0, 0.0);
            // Turns running sums back into currents: 2, 5, 9 within a block become 2, 3, 4. prev
            // must keep the sum xj, because s[j] is overwritten with the current.
            const cxNumber cur = mCoarse.blockStart[j] ? xj : xj - prev;
            prev = xj;
            s[j] = cur;
        }
        run = cxNumber(0.0, 0.0);
        for (int32_t k = 0; k < n; ++k) {
            if (mBlockStart[k]) run = cxNumber(0.0, 0.0);
            run += mShare[k] * s[mBase[k]];
            if (k < mOrder) z[k] = run;
        }
        // The inner block's exact solve.
        const int32_t order = static_cast<int32_t>(mInner.size());
        for (int32_t i = 0; i < order; ++i) mInnerWork[i] = r[mInner[i]];
        if (order > 0 && fsvrCSymFactorSolve(mInnerFactor, mInnerWork.data(), 1, 1) != 0) return FSVR_CSYM_BREAKDOWN;
        // The two corrections are added, each computed from the same r, so neither depends on the
        // other's result.
        for (int32_t i = 0; i < order; ++i) z[mInner[i]] += mInnerWork[i];
        return 0;
    }

private:
    const TwoLevelCoarse& mCoarse;
    const std::vector<int32_t>& mBase;
    const std::vector<uint8_t>& mBlockStart;
    const std::vector<int32_t>& mInner;
    int32_t mOrder = 0;
    std::vector<double> mShare;
    CSymFactor mInnerFactor;
    bool mInnerOk = false;
    std::vector<cxNumber> mInnerWork;
    std::vector<cxNumber> mFine, mCoarseWork;
};

double norm2(const std::vector<cxNumber>& v)
{
    double s = 0.0;
    // std::norm is the squared magnitude, so one root at the end is enough.
    for (const cxNumber& z : v) s += std::norm(z);
    return std::sqrt(s);
}

}  // namespace

// Right-preconditioned GMRES from a zero start: the basis is built for A M^-1 and M^-1 is applied
// when x is updated, so the residual tested is that of A x = b itself. When the iterations run
// out, x holds the last iterate although the return value reports failure.
int32_t fsvrTwoLevelSolve(const CSymMatrix& a, const TwoLevelCoarse& coarse, const std::vector<int32_t>& base,
                          const std::vector<double>& area, const std::vector<uint8_t>& blockStart,
                          const std::vector<int32_t>& inner, int32_t threads, const cxNumber* b, cxNumber* x,
                          double tol, int32_t maxIterations, TwoLevelStats* stats)
{
    const int32_t n = a.order;
    TwoLevelStats local;
    TwoLevelStats& st = stats ? *stats : local;
    st = TwoLevelStats{};
    for (int32_t k = 0; k < n; ++k) x[k] = cxNumber(0.0, 0.0);
    if (n < 1) {
        st.converged = true;
        return 0;
    }
    try {
        TwoLevel pre(a, coarse, base, area, blockStart, inner, threads);
        if (!pre.Ready()) return FSVR_CSYM_BREAKDOWN;
        const std::size_t un = static_cast<std::size_t>(n);
        const std::vector<cxNumber> rhs(b, b + n);
        const double bnorm = norm2(rhs);
        // The zero x already set is exact here, and a tolerance relative to a zero norm could
        // hardly be met.
        if (bnorm == 0.0) {
            st.converged = true;
            return 0;
        }
        // Bounds the memory to 61 basis vectors; after 60 steps the basis is dropped and rebuilt
        // from the current x.
        constexpr int32_t kRestart = 60;
        std::vector<std::vector<cxNumber>> v(kRestart + 1, std::vector<cxNumber>(un));
        std::vector<std::vector<cxNumber>> h(kRestart + 1, std::vector<cxNumber>(kRestart));
        std::vector<cxNumber> cs(kRestart), sn(kRestart), g(kRestart + 1), w(un), z(un), ax(un);
        std::vector<cxNumber> r(un);
        while (st.iterations < maxIterations) {
            // Each cycle starts from the true residual, so success is decided here and not by the
            // running estimate in g, which rounding can let drift.
            fsvrPackedMatVec(a, x, ax.data());
            for (std::size_t k = 0; k < un; ++k) r[k] = rhs[k] - ax[k];
            double beta = norm2(r);
            if (!std::isfinite(beta)) return FSVR_CSYM_BREAKDOWN;
            if (beta <= tol * bnorm) {
                st.converged = true;
                return 0;
            }
            for (std::size_t k = 0; k < un; ++k) v[0][k] = r[k] / beta;
            std::fill(g.begin(), g.end(), cxNumber(0.0, 0.0));
            g[0] = beta;
            int32_t j = 0;
            for (; j < kRestart && st.iterations < maxIterations; ++j) {
                ++st.iterations;
                if (pre.Apply(v[j].data(), z.data()) != 0) return FSVR_CSYM_BREAKDOWN;
                fsvrPackedMatVec(a, z.data(), w.data());
                // Modified Gram-Schmidt: w is reduced by each basis vector before the next product
                // is taken, which keeps the basis closer to orthogonal than taking all products
                // first.
                for (int32_t i = 0; i <= j; ++i) {
                    cxNumber dot(0.0, 0.0);
                    for (std::size_t k = 0; k < un; ++k) dot += std::conj(v[i][k]) * w[k];
                    h[i][j] = dot;
                    for (std::size_t k = 0; k < un; ++k) w[k] -= dot * v[i][k];
                }
                const double hn = norm2(w);
                h[j + 1][j] = hn;
                // With hn zero there is no next direction; v[j + 1] stays stale, and the test at
                // the end of the step leaves the loop before it is used.
                if (hn > 0.0)
                    for (std::size_t k = 0; k < un; ++k) v[j + 1][k] = w[k] / hn;
                // The new column has to go through all earlier rotations before its own one is
                // made.
                for (int32_t i = 0; i < j; ++i) {
                    const cxNumber t = cs[i] * h[i][j] + sn[i] * h[i + 1][j];
                    h[i + 1][j] = -std::conj(sn[i]) * h[i][j] + cs[i] * h[i + 1][j];
                    h[i][j] = t;
                }
                const cxNumber h1 = h[j][j], h2 = h[j + 1][j];
                const double a1 = std::abs(h1), a2 = std::abs(h2);
                if (a1 == 0.0) {
                    cs[j] = 0.0;
                    sn[j] = 1.0;
                    h[j][j] = h2;
                } else {
                    // The rotation clears the entry below the diagonal. For h1 = 3 and h2 = 4, t
                    // is 5, cs 0.6, sn 0.8 and the diagonal becomes 5; g[j] = 10 then splits into
                    // 6 and -8.
                    const double t = std::hypot(a1, a2);
                    const cxNumber alpha = h1 / a1;
                    cs[j] = a1 / t;
                    sn[j] = alpha * std::conj(h2) / t;
                    h[j][j] = alpha * t;
                }
                h[j + 1][j] = 0.0;
                // g[j + 1] is taken first because the next line overwrites g[j].
                g[j + 1] = -std::conj(sn[j]) * g[j];
                g[j] = cs[j] * g[j];
                // The magnitude of g[j + 1] estimates the residual norm. The negated comparison
                // also ends the cycle on a NaN, and ++j makes j the number of finished columns.
                if (!(std::abs(g[j + 1]) > tol * bnorm) || hn == 0.0) {
                    ++j;
                    break;
                }
            }
            // y = H^-1 g, x += M^-1 V y.
            std::vector<cxNumber> y(static_cast<std::size_t>(j));
            for (int32_t i = j - 1; i >= 0; --i) {
                cxNumber s = g[i];
                for (int32_t l = i + 1; l < j; ++l) s -= h[i][l] * y[l];
                y[i] = s / h[i][i];
            }
            // M^-1 is linear, so combining the basis first needs a single Apply and no stored
            // preconditioned vectors.
            std::fill(w.begin(), w.end(), cxNumber(0.0, 0.0));
            for (int32_t i = 0; i < j; ++i)
                for (std::size_t k = 0; k < un; ++k) w[k] += y[i] * v[i][k];
            if (pre.Apply(w.data(), z.data()) != 0) return FSVR_CSYM_BREAKDOWN;
            for (std::size_t k = 0; k < un; ++k) x[k] += z[k];
        }
        // The last cycle may have reached the tolerance just as the iterations ran out, so x is
        // measured once more.
        fsvrPackedMatVec(a, x, ax.data());
        for (std::size_t k = 0; k < un; ++k) r[k] = rhs[k] - ax[k];
        st.converged = norm2(r) <= tol * bnorm;
        return st.converged ? 0 : FSVR_CSYM_BREAKDOWN;
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
}

}  // namespace ORV

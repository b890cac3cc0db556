#include "fsvr/static/FSvrCSym.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "fsvr/core/FSvrCodes.h"

namespace ORV {

namespace {

bool usable(cxNumber z) { return z != cxNumber(0.0, 0.0) && std::isfinite(z.real()) && std::isfinite(z.imag()); }

// Unconjugated product (a, b) and norm.
cxNumber dotU(const std::vector<cxNumber>& a, const std::vector<cxNumber>& b)
{
    cxNumber s(0.0, 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
}

double norm(const std::vector<cxNumber>& a)
{
    double s = 0.0;
    for (const cxNumber& z : a) s += std::norm(z);
    return std::sqrt(s);
}

}  // namespace

int32_t fsvrCVectorNew(CVector* v, int32_t n)
{
    if (!v) return FSvrCode::MEMORY;
    v->count = 0;
    v->elem = nullptr;
    if (n < 1) return 0;
    v->elem = static_cast<cxNumber*>(std::calloc(static_cast<std::size_t>(n), sizeof(cxNumber)));
    if (!v->elem) return FSvrCode::MEMORY;
    v->count = n;
    return 0;
}

void fsvrCVectorFree(CVector* v)
{
    if (!v) return;
    std::free(v->elem);
    v->elem = nullptr;
    v->count = 0;
}

int32_t fsvrCSymNew(CSymMatrix* m, int32_t n)
{
    if (!m) return FSvrCode::MEMORY;
    m->order = 0;
    m->elem = nullptr;
    if (n < 1) return 0;
    m->elem = static_cast<cxNumber*>(std::calloc(fsvrPackedSize(n), sizeof(cxNumber)));
    if (!m->elem) return FSvrCode::MEMORY;
    m->order = n;
    return 0;
}

void fsvrCSymFree(CSymMatrix* m)
{
    if (!m) return;
    std::free(m->elem);
    m->elem = nullptr;
    m->order = 0;
}

cxNumber fsvrCSqrt(cxNumber z)
{
    const double u = z.real();
    const double w = z.imag();
    if (w == 0.0) return u >= 0.0 ? cxNumber(std::sqrt(u), 0.0) : cxNumber(0.0, std::sqrt(-u));
    const double mod = std::abs(z);
    if (u >= 0.0) {
        const double re = std::sqrt(0.5 * (mod + u));
        return cxNumber(re, w / (2.0 * re));
    }
    const double im = std::copysign(std::sqrt(0.5 * (mod - u)), w);
    return cxNumber(w / (2.0 * im), im);
}

int32_t fsvrCCholesky(const CSymMatrix& a, CSymMatrix* l)
{
    if (!l || l->order != a.order) return FSVR_CSYM_BREAKDOWN;
    const int32_t n = a.order;
    for (int32_t i = 0; i < n; ++i) {
        cxNumber* li = l->elem + fsvrPacked(i, 0);
        cxNumber s = a.elem[fsvrPacked(i, i)];
        for (int32_t k = 0; k < i; ++k) s -= li[k] * li[k];
        // Row i's entries left of the diagonal were made while their columns were done.
        const cxNumber d = fsvrCSqrt(s);
        if (!usable(d)) return FSVR_CSYM_BREAKDOWN;
        li[i] = d;
        for (int32_t h = i + 1; h < n; ++h) {
            cxNumber* lh = l->elem + fsvrPacked(h, 0);
            cxNumber t = a.elem[fsvrPacked(h, i)];
            for (int32_t k = 0; k < i; ++k) t -= lh[k] * li[k];
            lh[i] = t / d;
        }
    }
    return 0;
}

int32_t fsvrCTriInverse(const CSymMatrix& l, CSymMatrix* inv)
{
    if (!inv || inv->order != l.order) return FSVR_CSYM_BREAKDOWN;
    const int32_t n = l.order;
    for (int32_t i = 0; i < n; ++i) {
        const cxNumber d = l.elem[fsvrPacked(i, i)];
        if (!usable(d)) return FSVR_CSYM_BREAKDOWN;
        inv->elem[fsvrPacked(i, i)] = 1.0 / d;
        for (int32_t j = 0; j < i; ++j) inv->elem[fsvrPacked(i, j)] = 0.0;
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            cxNumber s(0.0, 0.0);
            for (int32_t k = i; k < j; ++k) s += inv->elem[fsvrPacked(k, i)] * l.elem[fsvrPacked(j, k)];
            inv->elem[fsvrPacked(j, i)] = -s / l.elem[fsvrPacked(j, j)];
        }
    }
    return 0;
}

int32_t fsvrCSymInverse(const CSymMatrix& a, CSymMatrix* inv)
{
    if (!inv || inv->order != a.order) return FSVR_CSYM_BREAKDOWN;
    const int32_t n = a.order;
    CSymMatrix l{}, li{};
    int32_t status = fsvrCSymNew(&l, n);
    if (status == 0) status = fsvrCSymNew(&li, n);
    if (status == 0) status = fsvrCCholesky(a, &l);
    if (status == 0) status = fsvrCTriInverse(l, &li);
    if (status == 0) {
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j <= i; ++j) {
                cxNumber s(0.0, 0.0);
                for (int32_t k = i; k < n; ++k) s += li.elem[fsvrPacked(k, i)] * li.elem[fsvrPacked(k, j)];
                inv->elem[fsvrPacked(i, j)] = s;
            }
        }
    }
    fsvrCSymFree(&l);
    fsvrCSymFree(&li);
    return status;
}

void fsvrCSymMatVec(const CSymMatrix& a, const cxNumber* v, cxNumber* y)
{
    const int32_t n = a.order;
    for (int32_t i = 0; i < n; ++i) y[i] = 0.0;
    // Complex products spelt out in real parts (as std::complex forms them for finite values),
    // so that the mirrored updates vectorise.
    const double* vd = reinterpret_cast<const double*>(v);
    double* yd = reinterpret_cast<double*>(y);
    for (int32_t i = 0; i < n; ++i) {
        const double* row = reinterpret_cast<const double*>(a.elem + fsvrPacked(i, 0));
        const double vr = vd[2 * i], vi = vd[2 * i + 1];
        double sr = 0.0, si = 0.0;
        for (int32_t j = 0; j < i; ++j) {
            const double ar = row[2 * j], ai = row[2 * j + 1];
            sr += ar * vd[2 * j] - ai * vd[2 * j + 1];
            si += ar * vd[2 * j + 1] + ai * vd[2 * j];
        }
        for (int32_t j = 0; j < i; ++j) {  // the mirrored elements (j, i)
            const double ar = row[2 * j], ai = row[2 * j + 1];
            yd[2 * j] += ar * vr - ai * vi;
            yd[2 * j + 1] += ar * vi + ai * vr;
        }
        y[i] += cxNumber(sr, si) + a.elem[fsvrPacked(i, i)] * v[i];
    }
}

int32_t fsvrCLdlFactor(CSymMatrix* a)
{
    if (!a) return FSVR_CSYM_BREAKDOWN;
    const int32_t n = a->order;
    // Row by row: w_j = L_ij d_j from the finished rows j < i, then L_ij = w_j / d_j and
    // d_i = a_ii - sum_j w_j L_ij. Rows go in groups of kRows: the columns left of a group come
    // from finished rows only, so the group's rows take them together, each finished row read
    // once for the group and the rows' sums side by side (w kept column-major per group). Every
    // entry is formed by the same operations in the same order as row by row.
    constexpr int32_t kRows = 8;
    std::vector<double> wre, wim;
    try {
        wre.resize(static_cast<std::size_t>(n) * kRows);
        wim.resize(static_cast<std::size_t>(n) * kRows);
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
    for (int32_t i0 = 0; i0 < n; i0 += kRows) {
        const int32_t rows = std::min(kRows, n - i0);
        cxNumber* r[kRows];
        cxNumber d[kRows];
        for (int32_t g = 0; g < rows; ++g) {
            r[g] = a->elem + fsvrPacked(i0 + g, 0);
            d[g] = r[g][i0 + g];
        }
        int32_t j = 0;
        if (rows == kRows) {
            for (; j < i0; ++j) {
                const double* rj = reinterpret_cast<const double*>(a->elem + fsvrPacked(j, 0));
                double sr[kRows], si[kRows];
                for (int32_t g = 0; g < kRows; ++g) {
                    sr[g] = r[g][j].real();
                    si[g] = r[g][j].imag();
                }
                for (int32_t k = 0; k < j; ++k) {
                    const double ar = rj[2 * k], ai = rj[2 * k + 1];
                    const double* xr = wre.data() + static_cast<std::size_t>(k) * kRows;
                    const double* xi = wim.data() + static_cast<std::size_t>(k) * kRows;
                    for (int32_t g = 0; g < kRows; ++g) {
                        sr[g] -= xr[g] * ar - xi[g] * ai;
                        si[g] -= xr[g] * ai + xi[g] * ar;
                    }
                }
                const cxNumber dj = a->elem[fsvrPacked(j, j)];
                double* yr = wre.data() + static_cast<std::size_t>(j) * kRows;
                double* yi = wim.data() + static_cast<std::size_t>(j) * kRows;
                for (int32_t g = 0; g < kRows; ++g) {
                    const cxNumber sj(sr[g], si[g]);
                    yr[g] = sr[g];
                    yi[g] = si[g];
                    const cxNumber lij = sj / dj;
                    r[g][j] = lij;
                    d[g] -= sj * lij;
                }
            }
        }
        // The rest of each row one after the other, as row by row.
        for (int32_t g = 0; g < rows; ++g) {
            const int32_t i = i0 + g;
            cxNumber* ri = r[g];
            auto wk = [&](int32_t k) {
                const std::size_t e = static_cast<std::size_t>(k) * kRows + static_cast<std::size_t>(g);
                return cxNumber(wre[e], wim[e]);
            };
            for (int32_t jj = j; jj < i; ++jj) {
                const cxNumber* rj = a->elem + fsvrPacked(jj, 0);
                cxNumber s = ri[jj];
                for (int32_t k = 0; k < jj; ++k) s -= wk(k) * rj[k];
                const std::size_t e = static_cast<std::size_t>(jj) * kRows + static_cast<std::size_t>(g);
                wre[e] = s.real();
                wim[e] = s.imag();
                const cxNumber lij = s / rj[jj];
                ri[jj] = lij;
                d[g] -= s * lij;
            }
            if (!usable(d[g])) return FSVR_CSYM_BREAKDOWN;
            ri[i] = d[g];
        }
    }
    return 0;
}

void fsvrCLdlSolve(const CSymMatrix& f, cxNumber* x)
{
    const int32_t n = f.order;
    for (int32_t i = 0; i < n; ++i) {
        const cxNumber* ri = f.elem + fsvrPacked(i, 0);
        cxNumber s = x[i];
        for (int32_t k = 0; k < i; ++k) s -= ri[k] * x[k];
        x[i] = s;
    }
    for (int32_t i = 0; i < n; ++i) x[i] /= f.elem[fsvrPacked(i, i)];
    for (int32_t i = n - 1; i > 0; --i) {
        const cxNumber* ri = f.elem + fsvrPacked(i, 0);
        const cxNumber xi = x[i];
        for (int32_t k = 0; k < i; ++k) x[k] -= ri[k] * xi;
    }
}

namespace {

int32_t solveDirect(const CSymMatrix& a, cxNumber* x, const cxNumber* b)
{
    CSymMatrix f{};
    int32_t status = fsvrCSymNew(&f, a.order);
    if (status != 0) return status;
    for (std::size_t k = 0; k < fsvrPackedSize(a.order); ++k) f.elem[k] = a.elem[k];
    status = fsvrCLdlFactor(&f);
    if (status == 0) {
        for (int32_t i = 0; i < a.order; ++i) x[i] = b[i];
        fsvrCLdlSolve(f, x);
    }
    fsvrCSymFree(&f);
    return status;
}

// The preconditioner M and its transpose.
struct Precond {
    int32_t kind = FSVR_PRECOND_NONE;
    std::vector<cxNumber> d;  // diagonal: d_k; sparse: the factor's diagonal l_k
    std::vector<cxNumber> s;  // sparse: the factor's subdiagonal s_k (row k + 1, column k)

    // v := M v
    void apply(std::vector<cxNumber>& v) const
    {
        if (kind == FSVR_PRECOND_DIAGONAL) {
            for (std::size_t k = 0; k < v.size(); ++k) v[k] *= d[k];
        } else if (kind == FSVR_PRECOND_SPARSE) {
            // Q v, Q the inverse of the bidiagonal factor: forward substitution.
            for (std::size_t k = 0; k < v.size(); ++k) {
                if (k > 0) v[k] -= s[k - 1] * v[k - 1];
                v[k] /= d[k];
            }
        }
    }
    // v := M^T v
    void applyT(std::vector<cxNumber>& v) const
    {
        if (kind == FSVR_PRECOND_DIAGONAL) {
            apply(v);
        } else if (kind == FSVR_PRECOND_SPARSE) {
            for (std::size_t k = v.size(); k-- > 0;) {
                if (k + 1 < v.size()) v[k] -= s[k] * v[k + 1];
                v[k] /= d[k];
            }
        }
    }
};

// The bidiagonal complex Cholesky factor of T = D^T diag(z) D (order n unknowns over the
// filaments of the setup). false on a breakdown.
bool sparseFactor(const CSymSolveSetup& setup, int32_t n, Precond* m)
{
    const int32_t nf = setup.filaments;
    auto linked = [&](int32_t k) { return k < nf && !setup.blockStart[k]; };
    std::vector<cxNumber> diag(static_cast<std::size_t>(n)), sub(static_cast<std::size_t>(n), 0.0);
    for (int32_t j = 0; j < n; ++j) {
        diag[j] = setup.selfZ[j];
        if (linked(j + 1)) {
            diag[j] += setup.selfZ[j + 1];
            if (j + 1 < n) sub[j] = -setup.selfZ[j + 1];
        }
    }
    m->d.resize(static_cast<std::size_t>(n));
    m->s.assign(static_cast<std::size_t>(n), 0.0);
    for (int32_t j = 0; j < n; ++j) {
        cxNumber t = diag[j];
        if (j > 0) {
            m->s[j - 1] = sub[j - 1] / m->d[j - 1];
            t -= m->s[j - 1] * m->s[j - 1];
        }
        m->d[j] = fsvrCSqrt(t);
        if (!usable(m->d[j])) return false;
    }
    return true;
}

}  // namespace

int32_t fsvrCSymSolveSystem(const CSymMatrix& a, const CSymSolveSetup& setup, cxNumber* x,
                            const cxNumber* b, CSymSolveStats* stats)
{
    CSymSolveStats local{};
    CSymSolveStats& st = stats ? *stats : local;
    st = CSymSolveStats{};
    const int32_t n = a.order;
    if (n < 1) return 0;
    if (n < FSVR_CSYM_DIRECT_LIMIT || setup.forceDirect) {
        st.direct = true;
        return solveDirect(a, x, b);
    }
    try {
        Precond m;
        m.kind = setup.precond;
        if (m.kind == FSVR_PRECOND_DIAGONAL) {
            m.d.resize(static_cast<std::size_t>(n));
            for (int32_t k = 0; k < n; ++k) {
                m.d[k] = 1.0 / fsvrCSqrt(a.elem[fsvrPacked(k, k)]);
                if (!usable(m.d[k])) return FSVR_CSYM_BREAKDOWN;
            }
        } else if (m.kind == FSVR_PRECOND_SPARSE) {
            if (!setup.selfZ || !setup.blockStart || setup.filaments < n || !sparseFactor(setup, n, &m))
                m.kind = FSVR_PRECOND_NONE;
        } else {
            m.kind = FSVR_PRECOND_NONE;
        }
        const std::size_t un = static_cast<std::size_t>(n);
        std::vector<cxNumber> y(un, 0.0), r(b, b + n), p, c(un), t(un);
        m.apply(r);
        p = r;
        cxNumber rho = dotU(r, r);
        const double beta0 = norm(r);
        for (int32_t k = 0; k < n; ++k) x[k] = 0.0;
        if (beta0 == 0.0 || !(setup.residError < 1.0)) {
            st.residual = beta0 == 0.0 ? 0.0 : 1.0;
            return 0;
        }
        double res = 1.0;
        const int32_t maxIter = 2 * n + 4;
        // A residual that stalls (its best value gains less than 10% over a window) will not
        // reach the tolerance: the direct path takes over without the rest of the steps.
        const int32_t window = std::max<int32_t>(64, n / 4);
        double best = 1.0, bestAtCheck = 1.0;
        bool broke = false;
        for (int32_t it = 0; it < maxIter; ++it) {
            // c = M A M^T p
            t = p;
            m.applyT(t);
            fsvrCSymMatVec(a, t.data(), c.data());
            m.apply(c);
            const cxNumber cp = dotU(c, p);
            if (!usable(cp) || !usable(rho)) {
                broke = true;
                break;
            }
            const cxNumber alpha = rho / cp;
            for (std::size_t k = 0; k < un; ++k) {
                y[k] += alpha * p[k];
                r[k] -= alpha * c[k];
            }
            const cxNumber rhoNew = dotU(r, r);
            const cxNumber beta = rhoNew / rho;
            for (std::size_t k = 0; k < un; ++k) p[k] = r[k] + beta * p[k];
            rho = rhoNew;
            ++st.iterations;
            res = norm(r) / beta0;
            if (!(res > setup.residError)) break;
            best = std::min(best, res);
            if ((it + 1) % window == 0) {
                if (!(best < 0.9 * bestAtCheck)) break;
                bestAtCheck = best;
            }
        }
        st.residual = res;
        if (broke || !(res <= setup.residError)) {
            // Not converged: the iteration's answer would be reported as a solution.
            st.fellBack = true;
            st.direct = true;
            return solveDirect(a, x, b);
        }
        m.applyT(y);
        for (int32_t k = 0; k < n; ++k) x[k] = y[k];
        return 0;
    } catch (const std::bad_alloc&) {
        return FSvrCode::MEMORY;
    }
}

}  // namespace ORV

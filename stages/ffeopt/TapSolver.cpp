// Pulse sampling and the least-squares tap solve of the FFE tap optimiser.
#include "stages/ffeopt/TapSolver.h"

#include <cmath>
#include <cstdint>
#include <ostream>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_vector.h>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {
// Absolute distance from the end levels, in the table's own value unit, that a point must exceed
// to belong to the pulse. It does not scale with the peak: a pulse that stays within it of both
// end levels gets the whole table as its search window.
const double kTolerance = 0.001;
// Relative size of the smallest LU pivot below which the normal matrix counts as singular.
const double kSingular = 1e-13;
// Upper bound of bit times walked back from the peak to the sampling origin.
const double kMaxOriginSteps = 1e7;

bool IsBlankRow(const TRow& row)
{
    for (const std::string& cell : row)
        if (!cell.empty())
            return false;
    return true;
}

// Owns one GSL matrix and frees it on every return path; copying is off because two owners would
// free it twice. The zeroes from calloc matter, as the solve writes only the nonzero band of H.
struct TGslMatrix {
    gsl_matrix* m;
    TGslMatrix(size_t rows, size_t cols) : m(gsl_matrix_calloc(rows, cols)) {}
    ~TGslMatrix() { gsl_matrix_free(m); }
    TGslMatrix(const TGslMatrix&) = delete;
    TGslMatrix& operator=(const TGslMatrix&) = delete;
};
struct TGslVector {
    gsl_vector* v;
    explicit TGslVector(size_t n) : v(gsl_vector_calloc(n)) {}
    ~TGslVector() { gsl_vector_free(v); }
    TGslVector(const TGslVector&) = delete;
    TGslVector& operator=(const TGslVector&) = delete;
};
}  // namespace

bool gReadPulseTable(const TTable& table, const std::vector<std::size_t>& lines,
                     TPulseTable& pulse, std::string& reason)
{
    pulse.time.clear();
    pulse.value.clear();
    auto at = [&](std::size_t row, int column) {
        std::string where = row < lines.size() ? "line " + std::to_string(lines[row]) : "";
        if (column > 0)
            where += (where.empty() ? "" : ", ") + std::string("column ") + std::to_string(column);
        return where.empty() ? where : where + ": ";
    };
    bool header = false;
    for (std::size_t r = 0; r < table.size(); ++r) {
        const TRow& row = table[r];
        // The table reader empties comment rows; a pulse table must not hold any.
        if (IsBlankRow(row)) {
            reason = at(r, 0) + "the pulse table holds comment rows";
            return false;
        }
        // The table reader pads short rows with empty cells: those count as missing.
        if (row.size() < 2 || row[0].empty() || row[1].empty()) {
            reason = at(r, 0) + "the pulse table needs two columns";
            return false;
        }
        // The header must pass the two checks above, but its text is never parsed as numbers.
        if (!header) {
            header = true;
            continue;
        }
        double cells[2] = {0.0, 0.0};
        for (int c = 0; c < 2; ++c) {
            const TNumberRead read = gReadReal(row[std::size_t(c)], cells[c]);
            if (!read) {
                reason = at(r, c + 1) + read.cause;
                return false;
            }
        }
        // Equal times are refused too, because GSL's interpolation needs strictly increasing x
        // values.
        if (!pulse.time.empty() && !(cells[0] > pulse.time.back())) {
            reason = at(r, 1) + "time " + gQuoteText(row[0]) + " does not lie above the one before";
            return false;
        }
        pulse.time.push_back(cells[0]);
        pulse.value.push_back(cells[1]);
    }
    if (pulse.time.size() < 2) {
        reason = "the pulse table needs at least two data rows";
        return false;
    }
    return true;
}

// Finds the window where the pulse moves, walks back from its peak in whole bit times to an
// origin, then interpolates one sample per bit. With a window from t = 1 to 9, the peak at 5 and a
// bit time of 4, the origin is 1, the span is 2 and the samples lie at 1 and 5, so peakIndex is 1.
bool gSamplePulse(const TPulseTable& pulse, double bitTime, std::vector<double>& cursors,
                  int& peakIndex, std::string& reason)
{
    cursors.clear();
    peakIndex = 0;
    const std::vector<double>& t = pulse.time;
    const size_t n = t.size();
    if (n < 2 || pulse.value.size() != n) {
        reason = "the pulse needs at least two points";
        return false;
    }
    if (!(bitTime > 0.0) || !std::isfinite(bitTime)) {
        reason = "the bit time is not positive";
        return false;
    }
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = pulse.value[i] - pulse.value[0];

    size_t s = 0;
    for (size_t i = 1; i < n; ++i)
        if (std::fabs(v[i] - v[0]) > kTolerance) {
            s = i;
            break;
        }
    // Last point that differs from the final level, searched backwards; testing before
    // decrementing lets the unsigned index stop at 0.
    size_t e = n - 1;
    for (size_t i = n - 1; i-- > 0;)
        if (std::fabs(v[i] - v[n - 1]) > kTolerance) {
            e = i;
            break;
        }
    // A step that never returns crosses the two ends: values 0, 0, 1, 1 give s = 2 and e = 1.
    // Raising e to 2 leaves a span of 0, which is refused below.
    if (e < s)
        e = s;
    size_t c = s;
    for (size_t i = s; i <= e; ++i)
        if (v[i] > v[c])
            c = i;

    double x = t[c];
    // Bounds the stepping loop below, which a tiny bit time would otherwise keep busy for an
    // enormous number of rounds.
    if ((x - t[s]) / bitTime > kMaxOriginSteps) {
        reason = "the pulse spans too many bit times";
        return false;
    }
    // Ends at t[s] or less than one bit time before it, which may be ahead of the first table
    // time; the sampling loop handles that case.
    while (x > t[s])
        x -= bitTime;

    const double span = std::floor((t[e] - x) / bitTime);
    if (!(span >= 1.0)) {
        reason = "the pulse gives no cursor sample";
        return false;
    }
    // Checked while still a double: converting a value too large for int is undefined.
    if (span > MAX_FFEOPT_CURSORS) {
        reason = gFormat("the pulse spans %.0f bit times; at most %d cursor samples", span,
                         MAX_FFEOPT_CURSORS);
        return false;
    }
    const int m = static_cast<int>(span);

    gsl_interp* interp = gsl_interp_alloc(gsl_interp_linear, n);
    gsl_interp_accel* accel = gsl_interp_accel_alloc();
    if (!interp || !accel || gsl_interp_init(interp, t.data(), v.data(), n) != GSL_SUCCESS) {
        if (accel)
            gsl_interp_accel_free(accel);
        if (interp)
            gsl_interp_free(interp);
        reason = "the pulse cannot be interpolated";
        return false;
    }
    cursors.resize(m);
    for (int k = 0; k < m; ++k) {
        // Computed from the origin each time so that rounding does not pile up over many steps.
        // Times outside the table take the nearest end value, since gsl_interp_eval treats them as
        // a domain error.
        double at = x + k * bitTime;
        if (at < t[0])
            cursors[k] = v[0];
        else if (at >= t[n - 1])
            cursors[k] = v[n - 1];
        else
            cursors[k] = gsl_interp_eval(interp, t.data(), v.data(), at, accel);
        if (cursors[k] > cursors[peakIndex])
            peakIndex = k;
    }
    gsl_interp_accel_free(accel);
    gsl_interp_free(interp);
    return true;
}

// Forms w = inverse(H'H) H'y, where H' is the transpose. Cursors 1 and 0.5 with peakIndex 0, npre
// 0 and npos 1 make H 3 by 2; H'H has 1.25 on and 0.5 off the diagonal, and the taps come out near
// 0.952 and -0.381.
bool gSolveTaps(const std::vector<double>& cursors, int peakIndex, int npre, int npos,
                std::vector<double>& taps, std::string& reason)
{
    taps.clear();
    if (npre < 0 || npos < 0) {
        reason = "negative tap count";
        return false;
    }
    const int64_t n64 = int64_t(npre) + npos + 1;
    const size_t m = cursors.size();
    if (m < 1 || peakIndex < 0 || size_t(peakIndex) >= m) {
        reason = "no cursor samples";
        return false;
    }
    const size_t n = size_t(n64);
    // Length of the full convolution of cursors and taps. The size test multiplies as double, so a
    // huge product cannot wrap around and pass.
    const size_t rows = m + n - 1;
    // Refuse systems beyond a sane size up front.
    if (n64 > MAX_FFEOPT_TAPS || double(rows) * double(n) > MAX_FFEOPT_ELEMENTS) {
        reason = gFormat("%zu cursor samples and %lld taps; the least-squares matrix holds at "
                         "most %.0f elements",
                         m, static_cast<long long>(n64), MAX_FFEOPT_ELEMENTS);
        return false;
    }

    TGslMatrix h(rows, n), hth(n, n), lu(n, n), inv(n, n), pinv(n, rows);
    TGslVector y(rows), w(n);
    gsl_permutation* perm = gsl_permutation_alloc(n);
    if (!h.m || !hth.m || !lu.m || !inv.m || !pinv.m || !y.v || !w.v || !perm) {
        if (perm)
            gsl_permutation_free(perm);
        reason = "no memory for the least-squares system";
        return false;
    }
    // Column j holds the cursors shifted down by j rows; the last write lands at row (n - 1) + (m
    // - 1) = rows - 1.
    for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < m; ++k)
            gsl_matrix_set(h.m, j + k, j, cursors[k]);
    gsl_vector_set(y.v, size_t(peakIndex) + size_t(npre), 1.0);

    // From here each GSL step runs only while failed is false, as || skips the call otherwise.
    bool failed = gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, h.m, h.m, 0.0, hth.m) != GSL_SUCCESS;

    // LU of the normal matrix; a zero or vanishing pivot means the taps are not determined.
    failed = failed || gsl_matrix_memcpy(lu.m, hth.m) != GSL_SUCCESS;
    int sign = 0;
    double scale = 0.0;
    // Every column holds the same cursors, so each diagonal entry is their sum of squares;
    // all-zero cursors give scale 0 and count as singular.
    for (size_t i = 0; i < n; ++i)
        scale = std::fmax(scale, std::fabs(gsl_matrix_get(hth.m, i, i)));
    bool singular = !(scale > 0.0) || !std::isfinite(scale);
    if (!singular && !failed) {
        failed = gsl_linalg_LU_decomp(lu.m, perm, &sign) != GSL_SUCCESS;
        for (size_t i = 0; i < n && !singular; ++i) {
            double d = std::fabs(gsl_matrix_get(lu.m, i, i));
            singular = !(d > kSingular * scale) || !std::isfinite(d);
        }
    }
    if (singular) {
        gsl_permutation_free(perm);
        reason = "the normal matrix is singular";
        return false;
    }
    failed = failed || gsl_linalg_LU_invert(lu.m, perm, inv.m) != GSL_SUCCESS;
    gsl_permutation_free(perm);

    failed = failed || gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, inv.m, h.m, 0.0, pinv.m) != GSL_SUCCESS;
    failed = failed || gsl_blas_dgemv(CblasNoTrans, 1.0, pinv.m, y.v, 0.0, w.v) != GSL_SUCCESS;
    if (failed) {
        reason = "the least-squares solve failed";
        return false;
    }

    // A tap that is infinite or NaN empties the whole result, so no partial solution remains.
    taps.resize(n);
    for (size_t i = 0; i < n; ++i) {
        taps[i] = gsl_vector_get(w.v, i);
        if (!std::isfinite(taps[i])) {
            taps.clear();
            reason = "the taps are not finite";
            return false;
        }
    }
    return true;
}

namespace {
// Tabs go between values only; an empty vector prints [].
void DumpRow(std::ostream& out, const std::vector<double>& values)
{
    out << "[";
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "\t" : "") << gFormat("%8.3E", values[i]);
    out << "]\n";
}
}  // namespace

void gDumpMatrix(std::ostream* out, const std::string& name,
                 const std::vector<std::vector<double>>& rows)
{
    if (!out)
        return;
    *out << "**** Matrix " << name << ":\n";
    for (const std::vector<double>& row : rows)
        DumpRow(*out, row);
    *out << "\n";
}

void gDumpVector(std::ostream* out, const std::string& name, const std::vector<double>& values)
{
    if (!out)
        return;
    *out << "**** Vector " << name << ":\n";
    DumpRow(*out, values);
}

}  // namespace ORV

// Response read from a comma table: value pairs per frequency row, magnitude and unwrapped phase
// interpolated onto a power-of-two grid.
#include <cmath>
#include <cstdlib>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "stages/ctle/CtleResponse.h"

namespace ORV {

namespace {
const double kPi = 3.14159265358979;
const double kTwoPi = 6.28318530717958;

enum EPairForm { PAIR_MAG_DEG, PAIR_DB_DEG, PAIR_RE_IM, PAIR_MAG_RAD };

// Wraps x into [-pi, pi).
double WrapV(double x)
{
    // fmod keeps the sign of its first argument, hence the two cases. For x = 4, 7.1416 leaves
    // 0.8584, and less pi that is -2.2832, which is 4 - 2 pi.
    double r = std::fmod(x + kPi, kTwoPi);
    return r < 0.0 ? std::fmod(r + kPi, kTwoPi) : std::fmod(r - kPi, kTwoPi);
}

double WrapW(double y)
{
    double r = std::fmod(y + kPi, kTwoPi);
    return r < 0.0 ? r + kPi : r - kPi;
}

bool IsBlankRow(const TRow& row)
{
    for (const std::string& cell : row)
        if (!cell.empty())
            return false;
    return true;
}

EPairForm PairForm(const std::string& header)
{
    // Two letters decide, in either case: "dB" and "DB" read alike. An empty header gives an empty
    // head and falls through to magnitude and radians.
    std::string head = header.substr(0, 2);
    strToUpper(head);
    if (head == "MA") return PAIR_MAG_DEG;
    if (head == "DB") return PAIR_DB_DEG;
    if (head == "RE") return PAIR_RE_IM;
    return PAIR_MAG_RAD;
}

// Linear interpolation of (x, y) at xi; x strictly increasing, at least two points.
class TLinear {
public:
    // Keeps references, not copies: both vectors must outlive the object and stay unchanged. The
    // caller must test Ok() before At(), since an allocation may have failed.
    TLinear(const std::vector<double>& x, const std::vector<double>& y)
        : mX(x), mY(y), mInterp(gsl_interp_alloc(gsl_interp_linear, x.size())),
          mAccel(gsl_interp_accel_alloc())
    {
        mOk = mInterp && mAccel &&
              gsl_interp_init(mInterp, mX.data(), mY.data(), mX.size()) == GSL_SUCCESS;
    }
    ~TLinear()
    {
        if (mAccel)
            gsl_interp_accel_free(mAccel);
        if (mInterp)
            gsl_interp_free(mInterp);
    }
    bool Ok() const { return mOk; }
    // The destructor frees both GSL objects, so a copy would free them twice.
    TLinear(const TLinear&) = delete;
    TLinear& operator=(const TLinear&) = delete;

    double At(double xi) const
    {
        // Beyond the ends the end value holds; gsl_interp_eval treats a point outside the table as
        // an error.
        if (xi <= mX.front()) return mY.front();
        if (xi >= mX.back()) return mY.back();
        // The accelerator remembers the last interval found, so even this const call changes state
        // and one object must not be shared between threads.
        return gsl_interp_eval(mInterp, mX.data(), mY.data(), xi, mAccel);
    }

private:
    const std::vector<double>& mX;
    const std::vector<double>& mY;
    gsl_interp* mInterp;
    gsl_interp_accel* mAccel;
    bool mOk = false;
};
}  // namespace

double gCtleTableGain(const std::string& header, double a, double b)
{
    // Gives the magnitude gCtleTableResponse would compute for the pair, but with the sign
    // removed; both magnitude forms take the default.
    switch (PairForm(header)) {
    case PAIR_DB_DEG: return std::pow(10.0, a / 20.0);
    case PAIR_RE_IM: return std::hypot(a, b);
    default: return std::fabs(a);
    }
}

double gCtleUnwrapPhase(double q, double r)
{
    // The step from q is the wrapped difference, so it stays within pi: q = 3 and r = -3 differ by
    // 6, wrapped to -0.2832, and the result is 3.2832, which is r + 2 pi.
    return q - WrapW(WrapV(q) - r);
}

bool gAllFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool gCtleTableResponse(const TTable& table, int column, std::vector<double>& response,
                        std::string& reason)
{
    response.clear();
    if (column < 0) {
        reason = "column index is negative";
        return false;
    }
    const size_t need = static_cast<size_t>(column) + 2;

    const TRow* header = nullptr;
    std::vector<double> freq, mag, phase;
    // Starting from 0 brings the first row's phase within pi of 0: 350 degrees is stored as -10
    // degrees.
    double q = 0.0;
    EPairForm form = PAIR_MAG_RAD;
    for (const TRow& row : table) {
        if (IsBlankRow(row))
            continue;
        // The table reader pads short rows with empty cells: those count as missing.
        if (row.size() < need || row[0].empty() || row[column].empty() || row[column + 1].empty()) {
            reason = "a row holds fewer cells than the value columns need";
            return false;
        }
        // The first row with cells is the header. It has passed the same cell test as the data
        // rows, so the form can be read from its value column.
        if (!header) {
            header = &row;
            form = PairForm(row[column]);
            continue;
        }
        double f = strToDouble(row[0]);
        double a = strToDouble(row[column]);
        double b = strToDouble(row[column + 1]);
        double m = a, r = b;
        switch (form) {
        case PAIR_MAG_DEG: r = b / 180.0 * kPi; break;
        case PAIR_DB_DEG: m = std::pow(10.0, a / 20.0); r = b / 180.0 * kPi; break;
        case PAIR_RE_IM: m = std::sqrt(a * a + b * b); r = std::atan2(b, a); break;
        case PAIR_MAG_RAD: break;
        }
        q = gCtleUnwrapPhase(q, r);
        // Interpolation needs strictly rising frequencies, so a repeated one is refused too.
        if (!freq.empty() && !(f > freq.back())) {
            reason = "frequencies do not increase";
            return false;
        }
        freq.push_back(f);
        mag.push_back(m);
        phase.push_back(q);
    }
    const size_t n = freq.size();
    if (n < 2) {
        reason = "fewer than two frequency rows";
        return false;
    }
    if (!gAllFinite(freq) || !gAllFinite(mag) || !gAllFinite(phase)) {
        reason = "a value is not finite";
        return false;
    }

    // The smallest power of two not below n: 5 rows give 8 points, 4 rows give 4.
    const size_t g = static_cast<size_t>(std::pow(2.0, std::ceil(std::log2(static_cast<double>(n)))));
    // Dividing by g rather than g - 1 leaves the last point one step short of the table's end: 0
    // to 8 GHz with g = 8 ends at 7 GHz.
    const double f0 = freq.front(), step = (freq.back() - f0) / static_cast<double>(g);
    TLinear magAt(freq, mag), phaseAt(freq, phase);
    if (!magAt.Ok() || !phaseAt.Ok()) {
        reason = "the table cannot be interpolated";
        return false;
    }
    response.resize(3 * g);
    double* outF = response.data();
    double* outV = response.data() + g;
    for (size_t k = 0; k < g; ++k) {
        double f = f0 + static_cast<double>(k) * step;
        // Magnitude and phase are interpolated apart and combined afterwards. Halfway between 1 at
        // 0 degrees and 1 at 90 degrees the gain stays 1, where interpolated real and imaginary
        // parts would give 0.707.
        double m = magAt.At(f), p = phaseAt.At(f);
        outF[k] = f;
        outV[2 * k] = m * std::cos(p);
        outV[2 * k + 1] = m * std::sin(p);
    }
    return true;
}

}  // namespace ORV

/*
 * Turns line matrices into a permittivity whose real and imaginary parts vary with frequency.
 * Point 0 of a sweep derives the averages and stores them in file-level variables; later points
 * ignore the matrices, so point 0 must be evaluated first. The model and the loss-tangent limit
 * share one corner ratio, which keeps their frequency shape the same.
 */
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/engine/FSvrFrequencyModels.h"
#include "fsvr/engine/FSvrLowerInverse.h"

namespace ORV {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLightSquared = 89875517873681760.0;  // (m/s)^2
constexpr double kLowCorner = 10.0;                    // Hz
// The literal 16.0 in the formulas below is log10 of this corner, so they must change together.
constexpr double kHighCorner = 1e16;                   // Hz

// The averages of the last point 0, reused by the later points of a sweep.
double gAverageEr = 0.0;
double gAverageTand = 0.0;

// M = log10 |r| and P = arg r of the ratio r = (w2 + jw) / (w1 + jw) at f.
void cornerRatio(double f, double* magnitude, double* phase)
{
    const double w = 2.0 * kPi * f;
    const double w1 = 2.0 * kPi * kLowCorner;
    const double w2 = 2.0 * kPi * kHighCorner;
    const double den = w1 * w1 + w * w;
    const double re = (w2 * w1 + w * w) / den;
    const double im = (w1 * w - w2 * w) / den;
    *magnitude = std::log10(std::hypot(re, im));
    *phase = std::atan2(im, re);
}

int32_t inputError(const char* what)
{
    fsvrMessage("Input error in evaluating GC TLine model: %s\n", what);
    return FSvrCode::RLGC_INPUT;
}

int32_t computeAverages(int32_t n, double** L, double** C, double** G)
{
    if (n < 1 || !L || !C || !G) return inputError("no line matrices");
    FSvrMatrix* inv = nullptr;
    if (const int32_t code = fsvrLowerInverse(L, n, &inv))
        return code == FSvrCode::MEMORY ? code : inputError("the inductance matrix is singular");
    double sumEr = 0.0;
    double sumTand = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        // For one line this is c^2 L C: nH/cm times pF/cm is 1e-21 s^2/cm^2, or 1e-17 s^2/m^2. L =
        // 3 and C = 1.5 give about 4.04.
        sumEr += C[j][j] * 1e-17 * kLightSquared / inv->elem[j * n + j];
        sumTand += G[j][j] / (C[j][j] * 2.0 * kPi * 1e-12);
    }
    fsvrFreeMatrix(inv);
    const double er = sumEr / n;
    const double tand = sumTand / n;
    // A zero C(j, j) arrives here as an infinity or NaN. The cache is written only after this
    // test, so a failed point 0 leaves the earlier averages in place.
    if (!std::isfinite(er) || !std::isfinite(tand))
        return inputError("the line matrices give no finite permittivity");
    gAverageEr = er;
    gAverageTand = tand;
    return 0;
}

}  // namespace

int32_t fsvrDielectricModel(int32_t point, int32_t n, double** L, double** C, double** G, double f,
                            double fRef, double* eAvg, double* tAvg, double* eReal, double* eImag)
{
    if (!(fRef > 0.0) || !std::isfinite(fRef))
        return inputError("the reference frequency must be above 0 Hz");
    if (point == 0) {
        const int32_t code = computeAverages(n, L, C, G);
        if (code) return code;
    }
    const double e = gAverageEr;
    const double t = gAverageTand;
    if (eAvg) *eAvg = e;
    if (tAvg) *tAvg = t;
    const double ln10 = std::log(10.0);
    const double slope = e * t * ln10 * 2.0 / kPi;
    double magnitude = 0.0, phase = 0.0;
    cornerRatio(f, &magnitude, &phase);
    // Well inside the band M is close to 16 - log10 f, so real equals e at fRef and falls by slope
    // per decade: about 0.117 for e = 4 and t = 0.02.
    const double real = e - (16.0 - std::log10(fRef)) * slope + slope * magnitude;
    // Inside the band the phase is close to -pi/2, which makes imag about e t, positive for a
    // lossy dielectric.
    const double imag = -(phase / ln10) * slope;
    if (eReal) *eReal = real;
    if (eImag) *eImag = imag;
    if (std::getenv("ORV_GCMODEL")) fsvrMessage("\t \t %e \t %f\n", real, imag);
    return 0;
}

double fsvrDielectricTandLimit(double fTop, double fRef)
{
    double magnitude = 0.0, phase = 0.0;
    cornerRatio(fTop, &magnitude, &phase);
    // e'(f) = e (1 - t (2 ln 10 / pi) D(f)) with D(f) = 16 - log10 fRef - M(f), which grows with f.
    const double drop = (16.0 - std::log10(fRef) - magnitude) * std::log(10.0) * 2.0 / kPi;
    // For fTop = 1e10 and fRef = 1e9, drop is about 1.466 and the limit about 0.68.
    return drop > 0.0 ? 1.0 / drop : std::numeric_limits<double>::infinity();
}

}  // namespace ORV

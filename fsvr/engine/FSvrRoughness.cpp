/*
 * Computes the factor by which a rough conductor surface raises the resistance of a smooth one at
 * a given frequency. The model version picks one of three formulas: an arctangent law, spherical
 * nodules whose radius comes from PH and PW, or a closed form with a given radius and nodule
 * count. Missing models, unknown versions, unusable inputs and non-finite results end in 1, which
 * leaves the resistance as it is.
 */
#include <cmath>
#include <cstdlib>

#include "fsvr/core/FSvrMessage.h"
#include "fsvr/engine/FSvrFrequencyModels.h"

namespace ORV {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Skin depth (m) at f for conductivity sigma.
double skinDepth(double sigma, double f) { return 1.0 / (2.0 * kPi) / std::sqrt(sigma * f * 1e-7); }

// Hammerstad-Jensen: 1 + (2/pi) atan(k x), k = 1.4 pi mu0 sigma d^2; x is the evaluation frequency.
double hammerstad(double f, const FSvrGcModel& gc, double fMax, bool trace, double& used)
{
    const double d = gc.srms * 1e-6;
    const double k = gc.sigma * 5.52697846461004e-6 * d * d;
    used = f;
    // A positive evalFreq fixes the evaluation frequency, a value above -1.999 up to 0 selects the
    // averaging below, and anything lower leaves f in use.
    if (gc.evalFreq > 0.0) {
        used = gc.evalFreq;
    } else if (gc.evalFreq > -1.999) {
        // The frequency at which the factor equals its average over 0 to fMax.
        if (!(k > 0.0) || !(fMax > 0.0)) {
            used = 0.0;
        } else {
            const double g = fMax * k;
            // The bracket over k is the integral of atan(k x) from 0 to fMax, so y is the mean
            // factor and the next line inverts the law for it. With g = 1, y is about 1.279 and
            // used about 0.47 fMax.
            const double y =
                ((g * std::atan(g) - 0.5 * std::log(g * g + 1.0)) * (2.0 / kPi) / k + fMax) / fMax;
            used = std::tan((y - 1.0) * kPi / 2.0) / k;
            if (trace)
                fsvrMessage("a=%e, x=%e, fmax=%e, y=%e, srfreq=%e\n", k, g, fMax, y, gc.evalFreq);
        }
    }
    if (!(k > 0.0)) return 1.0;
    return 1.0 + (2.0 / kPi) * std::atan(k * used);
}

// Spherical nodules on a flat surface; radius a from PH and PW.
double nodules(double f, const FSvrGcModel& gc, double a)
{
    if (!(gc.sigma > 0.0) || !(f > 0.0) || !(gc.pw > 0.0)) return 1.0;
    const double delta = skinDepth(gc.sigma, f);
    const double omega = 2.0 * kPi * f;
    const double k = 2.0 * kPi / (3e8 / (2.0 * f));  // wave number at a relative permittivity of 4
    const double ka = k * a;
    const double P = (2.0 / 3.0) * ka * ka * ka;
    const double r = a / (ka * ka * delta);
    const double t = delta / (2.0 * a);
    const double q = k * k * a * delta;
    const double A = (-(2.0 / q + 1.0) * P * r - 2.0 * P / q * (1.0 - r)) / (r * r + (1.0 - r) * (1.0 - r));
    const double B = ((delta / a - 1.0) * P * t - (t + 1.0) * P * delta / a) / ((t + 1.0) * (t + 1.0) + t * t);
    const double m = (A + B) * (-3.0 * kPi / (k * k)) * 181.8 * 0.25;
    const double l = omega * 1e-7 * delta * kPi * kPi * a * a;
    const double pw = gc.pw * 1e-6;
    const double u = omega * delta * kPi * 1e-7 * pw * pw;
    // The result is 1 + (m - l) / u, so l > m would push it below 1. The ratio l / u is pi a^2 /
    // pw^2, the share of a pw by pw tile under a disc of radius a.
    return l > m ? 1.0 : (u + m - l) / u;
}

double closedFormNodules(double f, const FSvrGcModel& gc)
{
    const double r = gc.noduleRadius;
    if (!(gc.sigma > 0.0) || !(f > 0.0) || !(gc.pw > 0.0) || !(r > 0.0)) return 1.0;
    const double delta = skinDepth(gc.sigma, f);
    const double pw = gc.pw * 1e-6;
    // The last divisor fades the nodules out at low frequency: it is 2.5 when delta equals r and
    // tends to 1 as delta shrinks. Here r is taken in metres as it stands, while pw is scaled by
    // 1e-6.
    return 1.0 + 6.0 * gc.nodules * kPi * r * r / (pw * pw) /
                     (1.0 + delta / r + delta * delta / (2.0 * r * r));
}

}  // namespace

double fsvrRoughnessFactor(double f, const FSvrGcModel* gc, double fMax)
{
    if (!gc) return 1.0;
    const bool trace = std::getenv("ORV_GCMODEL") != nullptr;
    double used = f;
    double factor = 1.0;
    switch (gc->version) {
    case 1:
    case 11:
        factor = hammerstad(f, *gc, fMax, trace, used);
        break;
    case 2:
    case 21: {
        // The 1e-18 turns cubic micrometres into cubic metres: ph = 2 and pw = 4 give the cube
        // root of 8e-18, a radius of 2e-6.
        const double a = std::cbrt(gc->ph * gc->ph * gc->pw * 0.5 * 1e-18);
        if (!(a > 1e-20)) return 1.0;
        factor = nodules(f, *gc, a);
        break;
    }
    case 3:
        factor = closedFormNodules(f, *gc);
        break;
    default:
        break;
    }
    if (!std::isfinite(factor)) factor = 1.0;
    if (trace) fsvrMessage("%e\t%f\n", used, factor);
    return factor;
}

}  // namespace ORV

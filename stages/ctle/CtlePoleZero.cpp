// Pole-zero curve: H(f) = m * prod(jf + z_i) / prod(jf + p_i), m = g * prod(p_i) / prod(z_i).
#include <cmath>
#include <complex>

#include "stages/ctle/CtleResponse.h"

#include <algorithm>

namespace ORV {

namespace {
const int kPoints = 400;
const double kStep = 5e7;  // Hz
}  // namespace

void gCtlePoleZeroResponse(double gain, const std::vector<double>& polesHz,
                           const std::vector<double>& zerosHz, std::vector<double>& response)
{
    // Entries of 0 form no factor. m carries the poles' product over the zeros' so that the curve
    // starts at gain: gain 1, pole 2e9 and zero 1e9 give m = 2, and at 0 Hz 2 * 1e9 / 2e9 = 1.
    std::vector<double> poles, zeros;
    double m = gain;
    for (double p : polesHz)
        if (p != 0.0) {
            poles.push_back(p);
            m *= p;
        }
    for (double z : zerosHz)
        if (z != 0.0) {
            zeros.push_back(z);
            m /= z;
        }

    response.assign(3 * kPoints, 0.0);
    double* freq = response.data();
    double* val = response.data() + kPoints;
    double u = 0.0;
    for (int k = 0; k < kPoints; ++k, u += kStep) {
        freq[k] = u;
        std::complex<double> h(gain, 0.0);
        // With steps of 50 MHz only k = 0 fails this test and takes the gain directly.
        if (u >= 1.0) {
            std::complex<double> num(m, 0.0), den(1.0, 0.0);
            for (double z : zeros)
                num *= std::complex<double>(z, u);
            for (double p : poles)
                den *= std::complex<double>(p, u);
            h = num / den;
        }
        val[2 * k] = h.real();
        val[2 * k + 1] = h.imag();
    }
}

double gCtlePoleZeroPeakDb(const std::vector<double>& polesHz, const std::vector<double>& zerosHz)
{
    // |H(f) / H(0)| = prod |1 + jf / z| / prod |1 + jf / p|, in dB.
    auto gainDb = [&](double f) {
        // The divisions by z and p need roots other than 0; FrequencyList has refused those before
        // PoleZero calls this.
        double db = 0.0;
        for (double z : zerosHz)
            db += 10.0 * std::log10(1.0 + (f / z) * (f / z));
        for (double p : polesHz)
            db -= 10.0 * std::log10(1.0 + (f / p) * (f / p));
        return db;
    };
    // The gain at 0 Hz itself is 0 dB, so the result is not negative; poles alone give 0.
    double peak = 0.0;
    for (int k = 0; k <= 2000; ++k)
        peak = std::max(peak, gainDb(std::pow(10.0, 3.0 + k / 200.0)));
    // With equal counts the curve levels off at prod(p) / prod(z): pole 10e9 and zero 1e9 give 20
    // dB. With more poles it falls towards zero instead.
    if (zerosHz.size() == polesHz.size()) {
        double db = 0.0;
        for (double p : polesHz)
            db += 20.0 * std::log10(std::fabs(p));
        for (double z : zerosHz)
            db -= 20.0 * std::log10(std::fabs(z));
        peak = std::max(peak, db);
    }
    return peak;
}

}  // namespace ORV

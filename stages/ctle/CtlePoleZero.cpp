// Pole-zero curve: H(f) = m * prod(jf + z_i) / prod(jf + p_i), m = g * prod(p_i) / prod(z_i).
#include <complex>

#include "stages/ctle/CtleResponse.h"

namespace ORV {

namespace {
const int kPoints = 400;
const double kStep = 5e7;  // Hz
}  // namespace

void gCtlePoleZeroResponse(double gain, const std::vector<double>& polesHz,
                           const std::vector<double>& zerosHz, std::vector<double>& response)
{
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

}  // namespace ORV

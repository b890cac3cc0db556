// Microstrips as a stack-up writes them and the closed form they are judged by (tests and
// benchmarks).
#pragma once

#include <cmath>

#include "FemRun.h"

namespace femtest {

// Hammerstad-Jensen with the thickness correction (widths u1 in air, ur in the dielectric):
// Z0 = Z01(ur) / sqrt(eeff0(ur)), eeff = eeff0(ur) (Z01(u1) / Z01(ur))^2.
struct ClosedForm {
    double z0, eeff;
};
inline ClosedForm HammerstadJensen(double u, double tn, double er)
{
    const double pi = 3.14159265358979323846, eta0 = 376.730313668;
    auto z01 = [&](double x) {
        const double f = 6 + (2 * pi - 6) * std::exp(-std::pow(30.666 / x, 0.7528));
        return eta0 / (2 * pi) * std::log(f / x + std::sqrt(1 + 4 / (x * x)));
    };
    auto eeff0 = [&](double x) {
        const double a = 1 + std::log((std::pow(x, 4) + std::pow(x / 52, 2)) / (std::pow(x, 4) + 0.432)) / 49 +
                         std::log(1 + std::pow(x / 18.1, 3)) / 18.7;
        const double b = 0.564 * std::pow((er - 0.9) / (er + 3), 0.053);
        return (er + 1) / 2 + (er - 1) / 2 * std::pow(1 + 10 / x, -a * b);
    };
    const double coth = 1 / std::tanh(std::sqrt(6.517 * u));
    const double du1 = tn / pi * std::log(1 + 4 * std::exp(1.0) / (tn * coth * coth));
    const double u1 = u + du1, ur = u + du1 / 2 * (1 + 1 / std::cosh(std::sqrt(er - 1)));
    return {z01(ur) / std::sqrt(eeff0(ur)), eeff0(ur) * std::pow(z01(u1) / z01(ur), 2)};
}

// A microstrip as a stack-up writes it (units um): a metal layer of the strip's thickness and of
// er 1 over the substrate, a back plane, no top plane.
inline Section MetalLayerMicrostrip(double h, double er, double t, double w)
{
    Section s;
    s.unit = 1e-6;
    s.layers = {{h, er, 0.0}, {t, 1.0, 0.0}};
    s.traces = {{0.0, h, w, t, 1}};
    return s;
}

}  // namespace femtest

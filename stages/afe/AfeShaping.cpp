#include "stages/afe/AfeShaping.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {
const double kMoved = 1e-12;
}

void gAfeRailScale(double* x, int n, double highRail, double lowRail, double edgeTime, double dt)
{
    if (!x || n < 1)
        return;
    const auto range = std::minmax_element(x, x + n);
    const double lo = *range.first, hi = *range.second;
    if (!(hi > lo))
        return;
    const double f = (highRail - lowRail) / (hi - lo);
    const double step = std::fabs(dt * (highRail - lowRail) / edgeTime);
    double prevIn = (x[0] - lo) * f + lowRail;
    x[0] = prevIn;
    bool rising = false;
    for (int k = 1; k < n; ++k) {
        const double r = (x[k] - lo) * f + lowRail;
        const double t = x[k - 1];
        const double o = prevIn;
        double out = r;
        bool limit = false;
        if (std::fabs(r - o) >= kMoved) {
            rising = r > t;
            limit = true;
        } else if (std::fabs(o - t) > kMoved) {
            limit = true;
        }
        if (limit)
            out = rising ? std::min(t + step, r) : std::max(t - step, r);
        x[k] = out;
        prevIn = r;
    }
}

void gAfeRcFilter(double* x, int n, double capacitance, double impedance, double dt)
{
    if (!x || n < 1)
        return;
    double a = capacitance * impedance / dt;
    if (!(a > 0.0))
        a = 0.0;
    double y = x[0];
    for (int k = 0; k < n; ++k) {
        y = (y * a + x[k]) / (a + 1.0);
        x[k] = y;
    }
}

}  // namespace ORV

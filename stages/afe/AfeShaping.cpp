/*
 * Shapes sample blocks in place with a slew limiter and a one-pole low-pass; the caller's state
 * objects join consecutive blocks, and a local one stands in when none is given.
 */
#include "stages/afe/AfeShaping.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {
const double kMoved = 1e-12;
}

void gAfeRailScale(double* x, int n, double highRail, double lowRail, double edgeTime, double dt,
                   TAfeSlewState* state)
{
    if (!x || n < 1)
        return;
    TAfeSlewState fresh;
    TAfeSlewState& s = state ? *state : fresh;
    // The extremes are taken before the loop, which overwrites x.
    const auto range = std::minmax_element(x, x + n);
    const double lo = *range.first, hi = *range.second;
    const bool rescale = hi > lo;
    const double f = rescale ? (highRail - lowRail) / (hi - lo) : 1.0;
    // An edge time of 0 with unequal rails makes the step infinite, so nothing is limited.
    const double step = std::fabs(dt * (highRail - lowRail) / edgeTime);
    for (int k = 0; k < n; ++k) {
        const double r = rescale ? (x[k] - lo) * f + lowRail : x[k];
        double out = r;
        if (s.started) {
            const double t = s.lastOut;
            const double o = s.lastIn;
            bool limit = false;
            // A moved input sets the direction anew; a resting input keeps it until the output
            // catches up. With step 0.25, an input jump from 0 to 1 gives 0.25, 0.5, 0.75, 1.
            if (std::fabs(r - o) >= kMoved) {
                s.rising = r > t;
                limit = true;
            } else if (std::fabs(o - t) > kMoved) {
                limit = true;
            }
            if (limit)
                out = s.rising ? std::min(t + step, r) : std::max(t - step, r);
        }
        x[k] = out;
        s.started = true;
        s.lastIn = r;
        s.lastOut = out;
    }
}

void gAfeRcFilter(double* x, int n, double capacitance, double impedance, double dt,
                  TAfeRcState* state)
{
    if (!x || n < 1)
        return;
    TAfeRcState fresh;
    TAfeRcState& s = state ? *state : fresh;
    double a = capacitance * impedance / dt;
    // Also turns a NaN ratio into 0, where the output equals the input.
    if (!(a > 0.0))
        a = 0.0;
    if (!s.started) {
        s.y = x[0];
        s.started = true;
    }
    for (int k = 0; k < n; ++k) {
        s.y = (s.y * a + x[k]) / (a + 1.0);
        x[k] = s.y;
    }
}

}  // namespace ORV

// The check that the grid form's split leaves no tail of a response behind: a response that still
// falls smoothly where its window is split (a shunt capacitance's discharge through the ports, a
// low-pass pole) has the rest of its tail read as times before 0.
#include "cmlib/devices/sprm/sparamData.h"

#include "foundation/Number.h"

#include <cmath>

namespace ORV {

namespace {

constexpr int kHalf = 4;             // half width of the means that smooth the response, samples
constexpr double kFall = 0.8;        // a tail falls at least this much from one mean to the next
constexpr double kSteady = 2.0;      // and its two falls agree within this factor
constexpr double kTailMass = 1e-3;   // of a step: the tail the split may cut
constexpr double kHeldMass = 5e-4;   // of a step: the tail the suggested step leaves

struct Tail {
    double mass = 0.0;  // the sum of the samples cut, extrapolated
    double decay = 0.0; // time constant, ns
    double at = 0.0;    // the split, ns after 0
};

// The tail of a response that falls steadily over the three means just before its split:
// same sign, each within kFall of the one before, the two falls within kSteady of each other.
Tail cutTail(const SparamElement& e, double window)
{
    Tail t;
    const std::vector<double>& h = e.response;
    const int M = int(h.size()), w = 2 * kHalf + 1, s = e.split;
    if (M < 1 || s - 3 * w < 0)
        return t;
    double mean[3];
    for (int m = 0; m < 3; ++m) {
        double sum = 0.0;
        for (int k = s - (m + 1) * w; k < s - m * w; ++k)
            sum += h[size_t(k)];
        mean[m] = sum / w;
    }
    const double near = mean[0] / mean[1], far = mean[1] / mean[2];
    if (!(near > 0.0 && far > 0.0 && near <= kFall && far <= kFall && near <= kSteady * far && far <= kSteady * near))
        return t;
    const double fall = std::pow(near, 1.0 / w);  // per sample
    const double dt = window / M;
    // the nearest mean is centred kHalf + 1 samples before the split
    t.mass = std::fabs(mean[0]) * std::pow(fall, kHalf + 1) / (1.0 - fall);
    t.decay = -dt / std::log(fall);
    t.at = s * dt;
    return t;
}

} // namespace

bool sparamTailCheck(const SparamData& data, std::vector<SparamNotice>& notices, const std::string& path)
{
    if (!sparamHasGridForm(data))
        return true;
    const int n = data.portCount;
    const double step = data.freq[size_t(data.pointCount) - 1] / data.gridSteps, window = 1.0 / step;
    Tail worst;
    int row = 0, column = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            const Tail t = cutTail(data.at(i, j), window);
            if (t.mass > worst.mass) {
                worst = t;
                row = i + 1;
                column = j + 1;
            }
        }
    if (!(worst.mass > kTailMass))
        return true;
    // A longer window moves the split by as much (the spread of the continuation's fall is set by
    // fmax): the tail falls to kHeldMass where the window is longer by decay ln(mass / kHeldMass).
    const double longer = window + worst.decay * std::log(worst.mass / kHeldMass);
    notices.push_back({SparamNotice::WINDOW_SHORT, row, column, step,
                       gFormat("S-parameter file %s: S%d%d outlasts the %g ns window of its %g MHz step: its response "
                               "still falls (by e in %.3g ns) where the window is cut at %.3g ns, and the %.2g of a "
                               "step beyond is read as times before 0: AC between the points may be some %.2g off "
                               "and the transient's levels %.2g of a step; a step of %.3g MHz or less holds it.",
                               path.c_str(), row, column, window, step * 1e3, worst.decay, worst.at, worst.mass,
                               2.0 * worst.mass, worst.mass, 1e3 / longer)});
    return false;
}

} // namespace ORV

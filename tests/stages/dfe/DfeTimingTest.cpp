// The equaliser finds its next boundary or data instant without testing every sample: the
// sample it finds must be the one a test of every sample finds, whatever the search is told
// about 1 / dt, for sample intervals that are no number or not positive, and for instants on,
// just beside, before and after the sample times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "stages/dfe/TDFEEngine.h"

namespace ORV {
namespace {

int everySample(int64_t before, double dt, double limit, int from, int n)
{
    for (int j = from; j < n; ++j)
        if (static_cast<double>(before + j) * dt >= limit)
            return j;
    return n;
}

TEST(DfeTiming, NextInstantIsTheSampleATestOfEverySampleFinds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int n = 200;
    for (double dt : {3.125e-12, 1e-11 / 3.0, 2e-11, 1.0, -1e-12, 0.0, inf, nan}) {
        for (int64_t before : {int64_t(0), int64_t(12345), int64_t(1) << 40, int64_t(1) << 52}) {
            auto t = [&](int j) { return static_cast<double>(before + j) * dt; };
            std::vector<double> limits = {-inf, inf, nan, t(0) - 1.0, t(n - 1) + 1.0};
            for (int k : {0, 1, 17, 100, 198, 199}) {
                limits.push_back(t(k));
                limits.push_back(std::nextafter(t(k), -inf));
                limits.push_back(std::nextafter(t(k), inf));
                limits.push_back(0.5 * (t(k) + t(std::min(k + 1, n - 1))));
            }
            const double exact = 1.0 / dt;
            for (double perDt : {exact, exact * 1.001, exact * 0.999, exact * 3.0, 0.0, -exact,
                                 1e300, nan}) {
                for (double limit : limits) {
                    for (int from : {0, 5, 150, n - 1}) {
                        ASSERT_EQ(TDFEEngine::FirstReaching(before, dt, perDt, limit, from, n),
                                  everySample(before, dt, limit, from, n))
                            << "dt " << dt << " before " << before << " 1/dt given " << perDt
                            << " limit " << limit << " from " << from;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace ORV

// The stages that depend on the bits, at few samples per bit and at ratios that are no whole
// number, against closed forms: the FFE's response against its taps one bit apart. Where a
// stage cannot be right AMI_Init refuses the ratio, naming it and what the stage needs. Through the
// deliverable library of the build under test.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "foundation/Number.h"
#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::TSamplesPerBit;

const double kBitTime = 1e-10;

// The response at f (Hz) of samples dt apart.
std::complex<double> ResponseAt(const std::vector<double>& taps, double dt, double f)
{
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k)
        sum += taps[k] * std::polar(1.0, -2.0 * M_PI * f * double(k) * dt);
    return sum;
}

// What AMI_Init makes of a unit sample: the chain's taps, or none when it fails.
std::vector<double> ChainTaps(const std::string& params, TSamplesPerBit ratio, long& init,
                              std::string& message, std::size_t length = 8192)
{
    std::vector<double> impulse = UnitImpulse(length);
    TModel model(params, impulse, kBitTime / ratio.Value(), kBitTime);
    init = model.InitResult();
    message = model.Message();
    return init == 1 ? impulse : std::vector<double>();
}

// The refusal AMI_Init logs in the full build (the older build captures no log).
void ExpectRefused(long init, const std::string& message, const std::string& refusal)
{
    EXPECT_EQ(init, 0);
    if (!ORV::OLDER_BUILD)
        EXPECT_TRUE(Contains(message, refusal)) << message;
}

const TSamplesPerBit kRatios[] = {{1, 1}, {3, 2}, {2, 1}, {5, 2}, {3, 1}, {10, 3}, {4, 1},
                                  {28, 5}, {64, 5}, {161, 5}, {167, 5}};

// The FFE's taps one bit apart: exact on a whole number of samples per bit; between samples each
// tap is shared between the two around it, within the error of that sharing (at most theta^2 / 8
// of a tap at theta = 2 pi f dt) from 4 samples per bit on; between 1 and 4 refused.
TEST(SamplesPerBit, FfeTapsLieOneBitApart)
{
    const double w[] = {-0.1, 0.6, -0.2, -0.05, -0.05};
    const std::string params = "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_POS1 -0.2)"
                               "(FFE_PARM_POS2 -0.05)(FFE_PARM_POS3 -0.05))";
    for (TSamplesPerBit ratio : kRatios) {
        const double r = ratio.Value();
        SCOPED_TRACE(std::to_string(r) + " samples per bit");
        long init = 0;
        std::string message;
        const std::vector<double> taps = ChainTaps(params, ratio, init, message);
        const bool whole = ratio.num % ratio.den == 0;
        if (!whole && r < 4.0) {
            ExpectRefused(init, message, "FFE: " + ORV::gFormat("%g", r) + " samples per bit");
            if (!ORV::OLDER_BUILD)
                EXPECT_TRUE(Contains(message, "it takes a whole number of samples per bit, or at "
                                              "least 4")) << message;
            continue;
        }
        ASSERT_EQ(init, 1) << message;
        const double dt = kBitTime / r;
        for (int i = 0; i <= 20; ++i) {
            const double f = i / 40.0 / kBitTime;  // up to half the bit rate
            std::complex<double> want = 0.0;
            for (int k = 0; k < 5; ++k)
                want += w[k] * std::polar(1.0, -2.0 * M_PI * f * k * kBitTime);
            const double theta = 2.0 * M_PI * f * dt;
            const double bound = whole ? 1e-12 : 1.0 * theta * theta / 8.0 + 1e-12;
            EXPECT_LE(std::abs(ResponseAt(taps, dt, f) - want), bound) << f << " Hz";
        }
    }
}

}  // namespace

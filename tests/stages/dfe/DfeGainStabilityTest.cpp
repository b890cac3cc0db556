// The adaptation gain's bound against the loop's behaviour: on ordinary data (PRBS7, PRBS15 and
// PRBS31 from their all-ones seeds, random bits) through a channel whose post-cursors the taps
// can cancel, the taps converge at the bound for every averaging and tap count, and fail to
// converge at three times the gain at which averaged random data overshoot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "stages/cdr/TCDRLoop.h"
#include "stages/dfe/TDFE.h"
#include "stages/dfe/TDFEEngine.h"

namespace ORV {
namespace {

const double kUI = 1e-10;
const int kSpui = 4;

// order 0: random bits; else a PRBS of that order (7, 15, 31) from the all-ones state.
std::vector<int> Bits(int order, int count)
{
    std::vector<int> bits;
    if (order == 0) {
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i)
            bits.push_back(int(random() & 1u));
        return bits;
    }
    const int tap = order == 7 ? 6 : order == 15 ? 14 : 28;
    const unsigned long long mask = (1ull << order) - 1;
    unsigned long long r = mask;
    for (int i = 0; i < count; ++i) {
        const unsigned b = unsigned(((r >> (order - 1)) ^ (r >> (tap - 1))) & 1u);
        r = ((r << 1) | b) & mask;
        bits.push_back(int(b));
    }
    return bits;
}

// The largest distance of a tap from the post-cursor it cancels after the run; 1e9 when a tap
// ran away (beyond 1e3 or not finite).
double TapError(int order, int ntap, int nave, double gain, double level, int decisions)
{
    // Post-cursors 0.3 and 0.1 of the cursor, as many as there are taps.
    std::vector<double> post = {0.3, 0.1};
    post.resize(std::size_t(std::min(ntap, 2)));
    const std::vector<int> bits = Bits(order, decisions);
    auto symbol = [&](int k) { return k < 0 ? 0.0 : (bits[k] ? level : -level); };
    std::vector<double> wave;
    for (int k = 0; k < decisions; ++k) {
        double v = symbol(k);
        for (std::size_t i = 0; i < post.size(); ++i)
            v += post[i] * symbol(k - 1 - int(i));
        wave.insert(wave.end(), kSpui, v);
    }
    TCDRLoop cdr;
    TDFEEngine dfe(cdr);
    cdr.Setup(8, 10, kUI);
    dfe.Setup(ntap, level, TDFEEngine::MOD_NRZ, kUI);
    TDFEEngine::TBlockSettings block;
    block.level = level;
    block.nave = nave;
    block.sampleInterval = kUI / kSpui;
    block.samplesPerUI = kSpui;
    block.hostSamplesPerBit = kSpui;
    const int blockSize = 4096;
    std::vector<double> clocks(blockSize / kSpui + 2);
    for (std::size_t at = 0; at < wave.size(); at += blockSize) {
        const int n = int(std::min<std::size_t>(blockSize, wave.size() - at));
        dfe.Process(wave.data() + at, n, clocks.data(), block,
                    [&](TDFEEngine::TDecisionSettings& d) {
                        d.gain = gain;
                        TCDRLoop::TUpdateSettings s;
                        s.delta = 1e-6;
                        s.loctol = 1.0;
                        s.loclen = 10;
                        cdr.SetUpdateSettings(s);
                    });
        for (double w : dfe.Weights())
            if (!(std::fabs(w) <= 1e3))
                return 1e9;
    }
    double error = 0.0;
    for (int i = 0; i < ntap; ++i) {
        // Entry i pairs with the decision ntap - i bits back.
        const std::size_t back = std::size_t(ntap - i);
        const double cancels = back <= post.size() ? post[back - 1] : 0.0;
        error = std::max(error, std::fabs(dfe.Weights()[std::size_t(i)] - cancels));
    }
    return error;
}

TEST(DfeGainBound, TapsConvergeAtTheBoundAndNotFarBeyond)
{
    for (int order : {7, 15, 31, 0}) {
        for (int nave : {1, 16, 100}) {
            for (int ntap : {1, 2, 5, 10, 16, 20, 30, 40}) {
                SCOPED_TRACE("PRBS" + std::to_string(order) + " NAVE " + std::to_string(nave) +
                             " NTAP " + std::to_string(ntap));
                const double level = ntap == 16 ? 0.5 : 1.0;
                const double bound = TDFE::MaxGain(ntap, nave, level);
                EXPECT_LT(TapError(order, ntap, nave, bound, level, 20000), 1e-3);
                // Averaged random data overshoot from 1 / (LEVEL^2 x (1 + (NTAP - 1) / NAVE)).
                const double overshoot = 1.0 / (level * level * (1.0 + (ntap - 1.0) / nave));
                EXPECT_GT(TapError(order, ntap, nave, 3.0 * overshoot, level, 20000), 1e-2);
            }
        }
    }
}

}  // namespace
}  // namespace ORV

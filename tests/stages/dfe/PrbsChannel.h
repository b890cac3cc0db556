// Test channel: PRBS7 symbols (+1 for bit 1, -1 for bit 0) held a number of samples each, with
// two post-cursors: y = s_k + 0.3 s_(k-1) + 0.1 s_(k-2) (symbols before the first are 0).
#pragma once

#include <vector>

namespace ORV {
namespace test {

inline std::vector<int> prbs7Bits(int count)
{
    std::vector<int> bits;
    unsigned r = 0x7f;
    for (int i = 0; i < count; ++i) {
        const unsigned b = ((r >> 6) ^ (r >> 5)) & 1u;
        r = ((r << 1) | b) & 0x7fu;
        bits.push_back(static_cast<int>(b));
    }
    return bits;
}

inline std::vector<double> isiChannel(const std::vector<int>& bits, int samplesPerUI,
                                      double c1 = 0.3, double c2 = 0.1)
{
    std::vector<double> wave;
    wave.reserve(bits.size() * samplesPerUI);
    auto sym = [&](long k) { return k < 0 ? 0.0 : (bits[k] ? 1.0 : -1.0); };
    for (long k = 0; k < static_cast<long>(bits.size()); ++k) {
        const double v = sym(k) + c1 * sym(k - 1) + c2 * sym(k - 2);
        for (int s = 0; s < samplesPerUI; ++s)
            wave.push_back(v);
    }
    return wave;
}

}  // namespace test
}  // namespace ORV

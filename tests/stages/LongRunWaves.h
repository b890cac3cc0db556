// Long NRZ waves for the clock recovery and the equaliser: symbols of +-0.5 through the shipped
// channel's pulse response or a clean rectangle, at any bit time.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/orvhost/HostFiles.h"

namespace ORV {
namespace longrun {

// Response to one bit of +1 lasting samplesPerBit samples: the shipped channel's impulse
// response (1/s, given at the same sample interval) summed over a bit, or a clean rectangle.
// Empty when the channel file does not read.
inline std::vector<double> pulseResponse(bool shipped, std::size_t samplesPerBit = 32)
{
    if (!shipped)
        return std::vector<double>(samplesPerBit, 1.0);
    orvhost::TImpulseTable table;
    std::string error;
    if (!orvhost::ReadImpulseFile(std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv", table,
                                  error))
        return {};
    const std::vector<double>& h = table.columns[0];
    const std::size_t span = samplesPerBit - 1;
    std::vector<double> p(h.size() + span, 0.0);
    for (std::size_t m = 0; m < p.size(); ++m)
        for (std::size_t j = m >= span ? m - span : 0; j <= m && j < h.size(); ++j)
            p[m] += h[j] * table.sampleInterval;
    return p;
}

// Symbols of +-0.5 every tData seconds through the pulse response, sampled every dt; the
// pulse is read between its samples by linear interpolation, so tData need not be a whole
// number of samples.
inline std::vector<double> channelWave(const std::vector<int>& bits, double tData, double dt,
                                       const std::vector<double>& pulse)
{
    const double spb = tData / dt;
    const std::size_t n = std::size_t(double(bits.size()) * spb);
    const double last = double(pulse.size() - 1);
    std::vector<double> wave(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double pos = double(k);
        long b = long(std::ceil((pos - last) / spb));
        if (b < 0)
            b = 0;
        for (; b < long(bits.size()); ++b) {
            const double x = pos - double(b) * spb;
            if (x < 0.0)
                break;
            if (x > last)
                continue;
            const std::size_t i = std::size_t(x);
            const double f = x - double(i);
            const double p =
                i + 1 < pulse.size() ? pulse[i] * (1 - f) + pulse[i + 1] * f : pulse[i];
            wave[k] += (bits[std::size_t(b)] ? 0.5 : -0.5) * p;
        }
    }
    return wave;
}

}  // namespace longrun
}  // namespace ORV

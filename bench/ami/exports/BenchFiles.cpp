/*
 * Builds benchmark input: parameter text with its '|' remarks cut, and a long wave made by
 * convolving a pseudo-random bit pattern with a channel read from csv. The last function feeds the
 * csv reader's taps to the wave builder and keeps the result for later calls. A file that cannot
 * be opened reads as empty, and an empty channel gives a wave of zeros.
 */
#include "BenchFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvbench {

std::string ReadParameterFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar != std::string::npos)
            line.erase(bar);
        // The space keeps the last word of one line apart from the first word of the next.
        text += line + " ";
    }
    return text;
}

std::vector<double> ReadChannel(const std::string& path)
{
    std::ifstream in(path);
    std::vector<double> values;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream cells(line);
        std::string time, value;
        std::getline(cells, time, ',');
        std::getline(cells, value, ',');
        values.push_back(std::strtod(value.c_str(), nullptr));
    }
    return values;
}

std::vector<double> PrbsWave(const std::vector<double>& channel, double dt, int samplesPerBit,
                             std::size_t count)
{
    std::vector<double> levels(count);
    // The seven-bit register must start non-zero, since all zeros would only feed back zeros. From
    // 0x7f the first bit is 1 ^ 1 = 0, so the first level is -0.5 and r becomes 0x7e.
    unsigned r = 0x7f;
    for (std::size_t i = 0; i < count; i += std::size_t(samplesPerBit)) {
        const unsigned b = ((r >> 6) ^ (r >> 5)) & 1u;
        r = ((r << 1) | b) & 0x7fu;
        for (std::size_t k = i; k < i + std::size_t(samplesPerBit) && k < count; ++k)
            levels[k] = b ? 0.5 : -0.5;
    }
    std::vector<double> wave(count, 0.0);
    for (std::size_t j = 0; j < channel.size(); ++j) {
        const double tap = channel[j] * dt;
        // With taps in the outer loop, a zero tap saves a whole pass over the wave; levels before
        // sample 0 count as zero.
        if (tap != 0.0)
            for (std::size_t k = j; k < count; ++k)
                wave[k] += tap * levels[k - j];
    }
    return wave;
}

const std::vector<double>& ShippedPrbsWave(const std::string& sourceDir)
{
    // Built once, from the first call's sourceDir; later calls get the same wave whatever they
    // pass.
    static const std::vector<double> wave = [&] {
        const std::vector<double> channel = ReadChannel(sourceDir + "/examples/channel_ir.csv");
        return PrbsWave(channel, 1e-10 / SHIPPED_SAMPLES_PER_UI, SHIPPED_SAMPLES_PER_UI,
                        SHIPPED_WAVE_SAMPLES);
    }();
    return wave;
}

}  // namespace orvbench

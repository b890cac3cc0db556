// Inputs of the export benchmarks: the shipped parameter file and channel, and a PRBS7 wave.
#pragma once

#include <string>
#include <vector>

namespace orvbench {

// An .ami-style parameter file: the text behind '|' on each line dropped, lines joined.
std::string ReadParameterFile(const std::string& path);
// The first value column of a csv impulse response ('#' lines and the header skipped).
std::vector<double> ReadChannel(const std::string& path);
// PRBS7 bits as levels of +-0.5, samplesPerBit samples each, convolved with the channel taps
// (in 1/s, weighted by the sample interval dt): count samples.
std::vector<double> PrbsWave(const std::vector<double>& channel, double dt, int samplesPerBit,
                             std::size_t count);
// PrbsWave through the source tree's examples/channel_ir.csv at 32 samples per UI, 4 Mi samples,
// made at the first call. The channel is given per sample: the same shape in UIs at any bit rate.
const std::vector<double>& ShippedPrbsWave(const std::string& sourceDir);
const int SHIPPED_SAMPLES_PER_UI = 32;
const std::size_t SHIPPED_WAVE_SAMPLES = std::size_t(4) << 20;

}  // namespace orvbench

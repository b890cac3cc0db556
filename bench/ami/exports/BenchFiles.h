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

}  // namespace orvbench

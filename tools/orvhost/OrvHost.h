// The example host's run: load the library, initialise a model with an impulse response and a
// parameter string, run GetWave over a PRBS waveform in blocks, close, and write the results.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orvhost {

// Bounds of a run: the bits driven, the samples of a block and the samples of the whole wave
// (the host holds the wave twice, in and out, and the channel's response to one bit).
constexpr long long MAX_HOST_BITS = 1LL << 24;
constexpr long long MAX_HOST_BLOCK = 1LL << 24;
constexpr double MAX_HOST_SAMPLES = double(1LL << 26);
// The PRBS orders the host generates.
constexpr int HOST_PRBS_ORDERS[] = {7, 9, 11, 15, 23, 31};

struct THostOptions {
    std::string library;     // OrvaneAMI.so (or another AMI library)
    std::string impulse;     // impulse-response csv
    std::string parameters;  // .ami-style parameter file
    std::string parameterText;  // used instead of the file when parameters is empty
    std::string outDir;      // where the csv files go ("" writes none)
    double sampleInterval = 0.0;  // when the impulse file has no time column
    double samplesPerBit = 32;  // whole or not
    double bitTime = 0.0;    // 0: samplesPerBit x sample interval
    std::size_t bits = 4096;
    std::size_t blockSize = 8192;  // samples per GetWave call
    int prbsOrder = 7;
};

struct THostResult {
    long initResult = 0;
    std::string initMessage;
    std::string initParamsOut;
    std::vector<long> getWaveResults;
    std::string lastGetWaveParamsOut;
    long closeResult = 0;
    bool closeCalled = false;
    double sampleInterval = 0.0;
    double bitTime = 0.0;
    std::size_t rows = 0;
    int aggressors = 0;
    std::vector<double> impulseIn;   // rows x (aggressors + 1), column after column
    std::vector<double> impulseOut;
    std::vector<double> waveIn;
    std::vector<double> waveOut;
    std::vector<double> clockTimes;  // every clock time GetWave reported before its -1
};

// The bits lie on the grid of the bit time over the sample interval (foundation/BitGrid.h: bit
// b from the first sample at or after b bit times), a ratio whole or not; each block's clock
// array holds one entry per bit the block starts, plus one, with canaries behind.
// 0: every call succeeded; 1: bad options or files; 2: the library does not load;
// 3: AMI_Init failed; 4: an AMI_GetWave or AMI_Close failed, or AMI_GetWave wrote beyond the
// clock array it was given. error tells why.
int RunHost(const THostOptions& options, THostResult& result, std::string& error);

// Writes impulse_response.csv, waveform.csv and clock_times.csv into dir.
bool WriteHostResults(const std::string& dir, const THostResult& result, std::string& error);

// A few lines about the run.
void PrintSummary(std::ostream& out, const THostResult& result);

}  // namespace orvhost

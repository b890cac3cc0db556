/*
 * Runs an AMI model over a generated bit pattern and reports what it returned. RunHost reads the
 * impulse and parameter files, settles the sample grid, then calls the library in the order init,
 * getWave for each block, close. ChannelWave builds the input wave that getWave then changes in
 * place. The status tells the stage that failed: 1 for the inputs, 2 for loading the library, 3
 * for AMI_Init, 4 for AMI_GetWave or AMI_Close. THostResult carries the data on to
 * WriteHostResults and PrintSummary.
 */
#include "tools/orvhost/OrvHost.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ami/abi/TAmiLibrary.h"
#include "foundation/BitGrid.h"
#include "foundation/Number.h"
#include "tools/orvhost/HostFiles.h"
#include "tools/orvhost/Prbs.h"

namespace orvhost {

namespace {

// Entries behind a block's clock array that the library must leave alone.
const std::size_t CLOCK_GUARD = 64;

// The response at sample m to one bit of level 1 that starts at sample 0 and lasts length
// samples: the impulse response (in 1/s, so each tap is weighted by the sample interval) summed
// over the bit.
std::vector<double> PulseResponse(const std::vector<double>& impulse, std::size_t length, double dt)
{
    // Needs a non-empty impulse and a length of at least 1, or the unsigned sizes wrap;
    // ChannelWave ensures both. 4 taps and a bit of 3 samples give 6 samples.
    std::vector<double> pulse(impulse.size() + length - 1, 0.0);
    for (std::size_t m = 0; m < pulse.size(); ++m) {
        // The taps that the bit still covers at sample m: with 4 taps and length 3, m = 4 sums
        // taps 2 and 3. The comparison keeps m + 1 - length from wrapping below 0.
        const std::size_t first = m + 1 >= length ? m + 1 - length : 0;
        const std::size_t last = std::min(m, impulse.size() - 1);
        for (std::size_t j = first; j <= last; ++j)
            pulse[m] += impulse[j] * dt;
    }
    return pulse;
}

// The channel's output for a bit stream on the grid: levels of +-0.5 held from each bit's first
// sample to the next bit's, convolved with the impulse response. It is built as the sum of one
// pulse response per bit (one per bit length: a ratio of samples per bit that is no whole number
// gives two), so the cost does not grow with the impulse length.
std::vector<double> ChannelWave(const std::vector<int>& bits, const ORV::TBitGrid& grid,
                                const std::vector<double>& impulse, double dt)
{
    // The start of the bit after the last one is the length of the whole wave.
    const std::size_t n = std::size_t(grid.BitStart(int64_t(bits.size())));
    std::vector<double> wave(n, 0.0);
    if (impulse.empty())
        return wave;
    std::map<std::size_t, std::vector<double>> pulses;
    for (std::size_t b = 0; b < bits.size(); ++b) {
        const std::size_t start = std::size_t(grid.BitStart(int64_t(b)));
        const std::size_t length = std::size_t(grid.BitStart(int64_t(b) + 1)) - start;
        // Below one sample per bit some bits start and end on the same sample; they add nothing to
        // the wave.
        if (length == 0)
            continue;
        auto found = pulses.find(length);
        if (found == pulses.end())
            found = pulses.emplace(length, PulseResponse(impulse, length, dt)).first;
        const std::vector<double>& pulse = found->second;
        const double level = bits[b] ? 0.5 : -0.5;
        // The tails of the last bits are cut off at the end of the wave.
        const std::size_t count = std::min(pulse.size(), n - start);
        for (std::size_t m = 0; m < count; ++m)
            wave[start + m] += level * pulse[m];
    }
    return wave;
}

}  // namespace

int RunHost(const THostOptions& options, THostResult& result, std::string& error)
{
    result = THostResult();
    TImpulseTable table;
    if (!ReadImpulseFile(options.impulse, table, error))
        return 1;
    std::string params = options.parameterText;
    // A parameter file replaces parameterText, which is used when no file is named.
    if (!options.parameters.empty() && !ReadParameterFile(options.parameters, params, error))
        return 1;
    // The time column of the file wins over the interval given in the options.
    const double dt = table.sampleInterval > 0.0 ? table.sampleInterval : options.sampleInterval;
    if (!(dt > 0.0)) {
        error = "no sample interval: the impulse file has no time column and none was given";
        return 1;
    }
    // A given bit time wins over samplesPerBit, which otherwise sets it: 32 samples of 1e-12 s
    // make 3.2e-11 s.
    const double bitTime = options.bitTime > 0.0 ? options.bitTime : dt * options.samplesPerBit;
    // The bits are laid out on the grid of the true ratio, whole or not.
    const double ratio = bitTime / dt;
    const ORV::TBitGrid grid(ratio);
    // Written as a negation so that a NaN ratio is refused too.
    if (!(ratio >= 0.5) || !grid.Valid()) {
        error = ORV::gFormat("the bit time %g s over the sample interval %g s gives %g samples per "
                             "bit; the host lays bits out at 0.5 samples per bit or more",
                             bitTime, dt, ratio);
        return 1;
    }
    // The limit is compared in double, before any sample count becomes an integer.
    if (!(double(options.bits) * ratio <= MAX_HOST_SAMPLES)) {
        error = ORV::gFormat("%zu bits at %g samples per bit make %g samples; the host drives at "
                             "most %.0f",
                             options.bits, ratio, double(options.bits) * ratio, MAX_HOST_SAMPLES);
        return 1;
    }
    // The block loop advances by blockSize and would not end with 0.
    if (options.blockSize < 1) {
        error = "an empty block size";
        return 1;
    }
    result.sampleInterval = dt;
    result.bitTime = bitTime;
    result.rows = table.columns[0].size();
    result.aggressors = int(table.columns.size()) - 1;
    // The columns are laid end to end, channel first, as AMI_Init takes them: sample r of column c
    // is at c * rows + r.
    for (const auto& column : table.columns)
        result.impulseIn.insert(result.impulseIn.end(), column.begin(), column.end());

    ORV::TAmiLibrary library;
    if (!library.Load(options.library, error))
        return 2;
    if (!library.HasModelFunctions()) {
        error = options.library + " lacks AMI_Init, AMI_GetWave or AMI_Close";
        return 2;
    }

    // AMI_Init changes the matrix in place, so it works on a copy and impulseIn keeps the values
    // from the file.
    result.impulseOut = result.impulseIn;
    // AMI_Init takes a plain char*, so it gets a writable copy with its own terminating zero.
    std::vector<char> paramText(params.begin(), params.end());
    paramText.push_back('\0');
    char* paramsOut = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    result.initResult = library.init(result.impulseOut.data(), long(result.rows),
                                     long(result.aggressors), dt, bitTime, paramText.data(),
                                     &paramsOut, &handle, &msg);
    if (msg)
        result.initMessage = msg;
    if (paramsOut)
        result.initParamsOut = paramsOut;
    // A success without a handle counts as a failure, since getWave and close need one. A handle
    // that comes with a failure is still closed.
    if (!result.initResult || !handle) {
        if (handle) {
            result.closeResult = library.close(handle);
            result.closeCalled = true;
        }
        error = "AMI_Init failed";
        return 3;
    }

    const std::vector<int> bits = GeneratePrbs(options.prbsOrder, options.bits);
    // The wave uses column 0 as read from the file, not as AMI_Init changed it; the aggressors do
    // not enter it.
    result.waveIn = ChannelWave(bits, grid, table.columns[0], dt);
    result.waveOut = result.waveIn;
    // The clock array of a block holds one entry per bit the block starts, and one more, as a
    // channel simulator sizes it; the entries behind it stand for the host's other memory.
    const double canary = -1234.5;
    std::vector<double> clocks;
    bool waveOk = true, overrun = false;
    // The last block may be shorter: 2500 samples in blocks of 1024 run as 1024, 1024 and 452.
    for (std::size_t start = 0; start < result.waveOut.size(); start += options.blockSize) {
        const std::size_t size = std::min(options.blockSize, result.waveOut.size() - start);
        const std::size_t given =
            std::size_t(grid.BitsStarted(int64_t(start), int64_t(size))) + 1;
        // Refilled for each block: the entries given to the library start at -1, so the list ends
        // where it stops writing, and the canary behind them shows writes past its share.
        clocks.assign(given + CLOCK_GUARD, canary);
        std::fill(clocks.begin(), clocks.begin() + std::ptrdiff_t(given), -1.0);
        char* waveParams = nullptr;
        const long r = library.getWave(result.waveOut.data() + start, long(size), clocks.data(),
                                       &waveParams, handle);
        result.getWaveResults.push_back(r);
        // A failed block does not stop the run; the later blocks and the close still happen, and
        // the failure is judged after them.
        waveOk = waveOk && r;
        if (waveParams)
            result.lastGetWaveParamsOut = waveParams;
        // -1 ends them (the first clock of a run may lie half a sample before 0).
        for (std::size_t k = 0; k < given && clocks[k] != -1.0; ++k)
            result.clockTimes.push_back(clocks[k]);
        // The first overrun is the one reported, so error keeps the block where it began.
        if (!overrun && std::any_of(clocks.begin() + std::ptrdiff_t(given), clocks.end(),
                                    [&](double v) { return v != canary; })) {
            overrun = true;
            error = "AMI_GetWave wrote clock times beyond the " + std::to_string(given) +
                    " entries of its clock array (block " +
                    std::to_string(result.getWaveResults.size()) + ", " + std::to_string(size) +
                    " samples)";
        }
    }
    result.closeResult = library.close(handle);
    result.closeCalled = true;
    // Tested before the return values, so the text about the overrun is not replaced by the
    // general one.
    if (overrun)
        return 4;
    if (!waveOk || !result.closeResult) {
        error = "AMI_GetWave or AMI_Close failed";
        return 4;
    }
    return 0;
}

bool WriteHostResults(const std::string& dir, const THostResult& result, std::string& error)
{
    // "out" becomes "out/", while an empty dir stays empty and the files go to the current
    // directory.
    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    const std::size_t rows = result.rows;
    std::vector<std::string> headers = {"time"};
    std::vector<std::vector<double>> columns(1);
    for (std::size_t i = 0; i < rows; ++i)
        columns[0].push_back(double(i) * result.sampleInterval);
    for (int c = 0; c <= result.aggressors; ++c) {
        const std::string name = c == 0 ? "channel" : "aggressor" + std::to_string(c);
        headers.push_back(name + "_in");
        headers.push_back(name + "_out");
        // Offset of column c in the flat matrices, the same layout that RunHost builds.
        const auto from = std::size_t(c) * rows;
        columns.emplace_back(result.impulseIn.begin() + long(from),
                             result.impulseIn.begin() + long(from + rows));
        // After a run that ended before AMI_Init the output matrix is short; an empty column then
        // keeps the columns in step with the headers.
        if (result.impulseOut.size() >= from + rows)
            columns.emplace_back(result.impulseOut.begin() + long(from),
                                 result.impulseOut.begin() + long(from + rows));
        else
            columns.emplace_back();
    }
    if (!WriteCsv(base + "impulse_response.csv", headers, columns)) {
        error = "cannot write " + base + "impulse_response.csv";
        return false;
    }
    std::vector<double> times;
    for (std::size_t i = 0; i < result.waveIn.size(); ++i)
        times.push_back(double(i) * result.sampleInterval);
    if (!WriteCsv(base + "waveform.csv", {"time", "input", "output"},
                  {times, result.waveIn, result.waveOut})) {
        error = "cannot write " + base + "waveform.csv";
        return false;
    }
    if (!WriteCsv(base + "clock_times.csv", {"clock_time"}, {result.clockTimes})) {
        error = "cannot write " + base + "clock_times.csv";
        return false;
    }
    return true;
}

void PrintSummary(std::ostream& out, const THostResult& result)
{
    out << "AMI_Init: " << result.initResult << "\n";
    out << "  impulse response: " << result.rows << " samples x " << (result.aggressors + 1)
        << " column(s), sample interval " << result.sampleInterval << " s, bit time "
        << result.bitTime << " s\n";
    if (!result.initParamsOut.empty())
        out << "  parameters out: " << result.initParamsOut << "\n";
    // AMI functions return 0 for failure, so zeros are what is counted.
    std::size_t failed = 0;
    for (long r : result.getWaveResults)
        failed += r ? 0 : 1;
    out << "AMI_GetWave: " << result.getWaveResults.size() << " block(s), " << failed
        << " failed, " << result.waveOut.size() << " samples\n";
    out << "  clock times: " << result.clockTimes.size() << "\n";
    // An empty range has no minimum or maximum to dereference.
    if (!result.waveOut.empty()) {
        const auto mm = std::minmax_element(result.waveOut.begin(), result.waveOut.end());
        out << "  output range: " << *mm.first << " .. " << *mm.second << "\n";
    }
    if (result.closeCalled)
        out << "AMI_Close: " << result.closeResult << "\n";
    else
        out << "AMI_Close: not called (AMI_Init gave no handle)\n";
}

}  // namespace orvhost

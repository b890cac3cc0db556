// What the check for samples that are not finite numbers costs inside GetWave: examples/builtin.ami
// (CTLE, a 5-tap adaptive DFE with its clock recovery) in the shipped library beside the same
// library built with its finite-sample passes unchecked (ORV_UNCHECKED_PASSES: the same copies
// and subtractions without the bits they gather). Each iteration takes the shipped PRBS7 wave
// (4 Mi samples) through both, in blocks of 1 Ki to 4 Mi samples, block by block in turn.
// Counters: samples per second of each and check_share, the median over the iterations of the
// checked run's time over the unchecked one's, less one. Both waves must come back bit for bit
// the same. ORV_UNCHECKED_COPY names another library in place of the unchecked one (a copy of the
// shipped file under another name: the two copies' difference when both check). The copy loaded
// first runs a little faster on this machine; ORV_UNCHECKED_FIRST=1 loads the unchecked one first,
// and the mean of the two runs' shares cancels that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchLibrary.h"

namespace {

const double kBitTime = 1e-10;
const double kDt = kBitTime / orvbench::SHIPPED_SAMPLES_PER_UI;

// One copy of the library, loaded on its own, and a model of examples/builtin.ami in it.
struct TCopy : orvbench::TLoadedModel {
    explicit TCopy(const char* path)
        : TLoadedModel(path,
                       orvbench::ReadParameterFile(std::string(ORV_SOURCE_DIR) +
                                                   "/examples/builtin.ami"),
                       kDt, kBitTime)
    {
    }

    // Seconds GetWave takes over the n samples at wave.
    double Time(double* wave, std::size_t n, std::vector<double>& clocks, long& failed)
    {
        char* out = nullptr;
        const auto start = std::chrono::steady_clock::now();
        if (getWave(wave, long(n), clocks.data(), &out, handle) != 1)
            ++failed;
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_CheckedBesideUnchecked(benchmark::State& state)
{
    const char* other = std::getenv("ORV_UNCHECKED_COPY");
    const char* first = std::getenv("ORV_UNCHECKED_FIRST");
    const bool uncheckedFirst = first && std::string(first) == "1";
    const char* path = other && *other ? other : ORV_UNCHECKED_LIBRARY;
    std::unique_ptr<TCopy> early(new TCopy(uncheckedFirst ? path : ORV_CHECKED_LIBRARY));
    TCopy late(uncheckedFirst ? ORV_CHECKED_LIBRARY : path);
    TCopy& checked = uncheckedFirst ? late : *early;
    TCopy& unchecked = uncheckedFirst ? *early : late;
    for (const TCopy* copy : {&checked, &unchecked})
        if (!copy->error.empty()) {
            state.SkipWithError(copy->error.c_str());
            return;
        }
    const std::size_t block = std::size_t(state.range(0));
    const std::vector<double>& input = orvbench::ShippedPrbsWave(ORV_SOURCE_DIR);
    std::vector<double> waveA(input.size()), waveB(input.size());
    std::vector<double> clocks(block + 1);
    double timeChecked = 0.0, timeUnchecked = 0.0;
    std::vector<double> ratios;
    long failed = 0, differ = 0;
    bool checkedFirst = true;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), waveA.begin());
        std::copy(input.begin(), input.end(), waveB.begin());
        // The copies take each block in turn, the first of them turning each block, so that the
        // machine's other load falls on both alike.
        double a = 0.0, b = 0.0;
        for (std::size_t at = 0; at < input.size(); at += block) {
            const std::size_t n = std::min(block, input.size() - at);
            if (checkedFirst) {
                a += checked.Time(waveA.data() + at, n, clocks, failed);
                b += unchecked.Time(waveB.data() + at, n, clocks, failed);
            } else {
                b += unchecked.Time(waveB.data() + at, n, clocks, failed);
                a += checked.Time(waveA.data() + at, n, clocks, failed);
            }
            checkedFirst = !checkedFirst;
        }
        if (std::memcmp(waveA.data(), waveB.data(), waveA.size() * sizeof(double)) != 0)
            ++differ;
        ratios.push_back(a / b);
        timeChecked += a;
        timeUnchecked += b;
        state.SetIterationTime(a + b);
    }
    if (failed || differ) {
        state.SkipWithError(failed ? "a GetWave failed" : "the two copies' waves differ");
        return;
    }
    const double samples = double(state.iterations()) * double(input.size());
    state.counters["checked_per_s"] = samples / timeChecked;
    state.counters["unchecked_per_s"] = samples / timeUnchecked;
    std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
    state.counters["check_share"] = ratios[ratios.size() / 2] - 1.0;
}
BENCHMARK(BM_CheckedBesideUnchecked)->Apply(orvbench::ShippedBlocks);

}  // namespace

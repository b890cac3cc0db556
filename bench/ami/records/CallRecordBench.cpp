// Writing and reading GetWave call records of one waveform block.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ami/records/TCallRecord.h"
#include "foundation/TLogger.h"

namespace {

// Owns a scratch directory and the samples of one record. It must not be copied, because a copy's
// destructor would remove the directory and file the other one still uses.
struct TBlock {
    std::vector<double> wave, clocks;
    std::string dir;
    explicit TBlock(std::size_t n) : wave(n), clocks(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            wave[i] = std::sin(0.001 * double(i));
            clocks[i] = 1e-10 * double(i);
        }
        // mkdtemp replaces the six X's in place, so the template has to be a writable string.
        std::string templ = "/tmp/orv-recbench-XXXXXX";
        if (mkdtemp(&templ[0]))
            dir = templ;
    }
    ~TBlock()
    {
        // rmdir removes only an empty directory, so the record file has to go first.
        std::remove((dir + "/gw.txt").c_str());
        rmdir(dir.c_str());
    }
};

void BM_SaveGetWaveRecord(benchmark::State& state)
{
    TBlock b(std::size_t(state.range(0)));
    const std::string file = b.dir + "/gw.txt";
    char* out = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(ORV::SaveGetWaveRecord(file, b.wave.data(), int(b.wave.size()),
                                                        b.clocks.data(), int(b.clocks.size()),
                                                        &out));
    // Items are wave samples, 65,536 per iteration; the equally many clock times are written too
    // but not counted.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadGetWaveRecord(benchmark::State& state)
{
    TBlock b(std::size_t(state.range(0)));
    const std::string file = b.dir + "/gw.txt";
    char* out = nullptr;
    // The record is written once before the loop, so only reading is timed.
    ORV::SaveGetWaveRecord(file, b.wave.data(), int(b.wave.size()), b.clocks.data(),
                           int(b.clocks.size()), &out);
    for (auto _ : state) {
        // A fresh text object per iteration keeps one load from reusing what an earlier one
        // stored; its construction and destruction are part of the time.
        ORV::TRecordText text;
        benchmark::DoNotOptimize(ORV::LoadGetWaveRecord(file, b.wave.data(), b.wave.size(),
                                                        b.clocks.data(), b.clocks.size(), text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SaveGetWaveRecord)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGetWaveRecord)->Arg(65536)->Unit(benchmark::kMillisecond);

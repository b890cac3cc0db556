// GetWave throughput of N instances of examples/builtin.ami (CTLE + adaptive DFE) on N threads,
// each thread driving its own instance over the shipped PRBS7 wave in blocks of 4 Ki, 16 Ki, 64 Ki
// or 256 Ki samples (the argument) at 10 Gb/s, 32 samples per UI. items_per_second is the samples
// of all threads per second of wall time; the speed-up of N threads is that figure over the one of
// a single thread (on a machine with at least N free cores: other load shows as less speed-up).
// A single core's speed drifts by 10-20% over minutes on a shared machine, so speed-ups are taken
// from one run with --benchmark_enable_random_interleaving=true and several repetitions, which
// spread the drift over every thread count alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchInstance.h"
#include "ami/exports/AMIExports.h"

namespace {

void BM_ThreadsGetWave(benchmark::State& state)
{
    const std::size_t block = std::size_t(state.range(0));
    const double bitTime = 1e-10, dt = bitTime / orvbench::SHIPPED_SAMPLES_PER_UI;
    void* handle = orvbench::InitUnitImpulse(
        orvbench::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami"), dt,
        bitTime);
    if (!handle) {
        state.SkipWithError("AMI_Init failed");
        return;
    }
    char* out = nullptr;
    const std::vector<double>& input = orvbench::ShippedPrbsWave(ORV_SOURCE_DIR);
    std::vector<double> wave(block), clocks(block + 1);
    std::size_t at = 0;
    long failed = 0;
    for (auto _ : state) {
        // The wave goes on block after block, round the shipped one again at its end.
        if (at + block > input.size())
            at = 0;
        std::copy(input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + block),
                  wave.begin());
        at += block;
        if (AMI_GetWave(wave.data(), long(block), clocks.data(), &out, handle) != 1)
            ++failed;
        benchmark::ClobberMemory();
    }
    if (failed)
        state.SkipWithError("AMI_GetWave failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(block));
    AMI_Close(handle);
}
BENCHMARK(BM_ThreadsGetWave)
    ->ArgName("block")
    ->Arg(4 << 10)
    ->Arg(16 << 10)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

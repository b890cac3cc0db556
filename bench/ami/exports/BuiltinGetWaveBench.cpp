// GetWave through examples/builtin.ami (CTLE + adaptive DFE with clock recovery) at 32 samples
// per UI, 10 and 25.78125 Gb/s, over 4 Mi samples of PRBS7 through the shipped channel, in blocks
// of 1 Ki to 4 Mi samples; the same settings with the chain cut to "CTLE" or "DFE" alone show
// the share of each stage. The counter alloc_bytes_per_call is what operator new handed out per
// GetWave call once a block of that size had been seen (the library's C++ allocations).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchInstance.h"
#include "ami/exports/AMIExports.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocated{0};

}  // namespace

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocated.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

const std::size_t kSamples = orvbench::SHIPPED_WAVE_SAMPLES;
const int kSamplesPerUI = orvbench::SHIPPED_SAMPLES_PER_UI;

const std::vector<double>& Wave()
{
    return orvbench::ShippedPrbsWave(ORV_SOURCE_DIR);
}

void RunBuiltin(benchmark::State& state, const char* chain)
{
    const double bitRate = state.range(0) ? 25.78125e9 : 10e9;
    const std::size_t block = std::size_t(state.range(1));
    const double bitTime = 1.0 / bitRate, dt = bitTime / kSamplesPerUI;
    std::string params =
        orvbench::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami");
    const std::string full = "(MDL_SUB_MODS \"CTLE DFE\")";
    const std::size_t pos = params.find(full);
    if (pos == std::string::npos) {
        state.SkipWithError("examples/builtin.ami names no \"CTLE DFE\" chain");
        return;
    }
    params.replace(pos, full.size(), std::string("(MDL_SUB_MODS \"") + chain + "\")");
    void* handle = orvbench::InitUnitImpulse(params, dt, bitTime);
    if (!handle) {
        state.SkipWithError("AMI_Init failed");
        return;
    }
    char* out = nullptr;
    const std::vector<double>& input = Wave();
    std::vector<double> wave(input.size()), clocks(block + 1);
    long long calls = 0, bytes = 0;
    bool warm = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), wave.begin());
        state.ResumeTiming();
        for (std::size_t at = 0; at < kSamples; at += block) {
            const std::size_t n = std::min(block, kSamples - at);
            gAllocated = 0;
            gCounting = warm;
            AMI_GetWave(wave.data() + at, long(n), clocks.data(), &out, handle);
            gCounting = false;
            if (warm) {
                ++calls;
                bytes += gAllocated;
            }
            warm = true;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.counters["alloc_bytes_per_call"] = calls ? double(bytes) / double(calls) : 0.0;
    AMI_Close(handle);
}

void BM_BuiltinGetWave(benchmark::State& state)
{
    RunBuiltin(state, "CTLE DFE");
}

void BM_BuiltinCtleOnly(benchmark::State& state)
{
    RunBuiltin(state, "CTLE");
}

void BM_BuiltinDfeOnly(benchmark::State& state)
{
    RunBuiltin(state, "DFE");
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int rate = 0; rate < 2; ++rate)
        for (long block = 1024; block <= long(kSamples); block *= 4)
            b->Args({rate, block});
}
BENCHMARK(BM_BuiltinGetWave)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCtleOnly)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinDfeOnly)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace

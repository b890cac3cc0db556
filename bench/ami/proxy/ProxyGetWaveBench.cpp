// AMI_GetWave of the proxy over a user library that only writes clock times (BenchUserAmi.cpp),
// at 32 samples per bit in blocks of 64 to 65,536 samples: the proxy's own cost per block (its log
// lines, the samples' check and the clock array of the user library). Run in a scratch folder:
// the proxy writes its settings file into the current one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ami/exports/BenchInstance.h"

namespace {

void BM_ProxyGetWave(benchmark::State& state)
{
    const long block = long(state.range(0));
    const double dt = 1e-12, bitTime = 32e-12;
    std::string params = "(bench (IBISAMI_PROXY_TYPE x) (ORVPROXY_FILE_LOGS /dev/null)"
                         " (ORVPROXY_LOAD_LIBS \"" BENCH_USER_AMI "\"))";
    void* handle = orvbench::InitUnitImpulse(params, dt, bitTime);
    if (!handle) {
        state.SkipWithError("AMI_Init failed");
        return;
    }
    char* out = nullptr;
    std::vector<double> wave(std::size_t(block), 0.25);
    std::vector<double> clocks(std::size_t(block) + 1);
    for (auto _ : state) {
        if (AMI_GetWave(wave.data(), block, clocks.data(), &out, handle) != 1) {
            state.SkipWithError("AMI_GetWave failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    AMI_Close(handle);
}

}  // namespace

BENCHMARK(BM_ProxyGetWave)->RangeMultiplier(8)->Range(64, 1 << 16)->Unit(benchmark::kMicrosecond);

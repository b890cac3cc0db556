// GetWave throughput of the equaliser chains on a PRBS7 waveform of 4 Mi samples at 32 samples
// per UI, beside an empty (pass-through) chain and the pass-through gain stage.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"

namespace {

const int kSpui = 32;
const double kUI = 1e-10;
const double kDt = kUI / kSpui;
const std::size_t kSamples = std::size_t(4) << 20;

// The 7-bit register starts at 0x7f and its bits repeat after 127. Each bit is held for 32
// samples, with 0.3 and 0.1 of the two bits before it added as intersymbol interference. The first
// three bits are 0, so the levels begin -1, -1.3, -1.4. The wave is built at the first call and
// then shared by every run.
const std::vector<double>& prbsWave()
{
    static const std::vector<double> wave = [] {
        std::vector<double> w;
        w.reserve(kSamples);
        unsigned r = 0x7f;
        double s1 = 0, s2 = 0;
        while (w.size() < kSamples) {
            const unsigned b = ((r >> 6) ^ (r >> 5)) & 1u;
            r = ((r << 1) | b) & 0x7fu;
            const double s = b ? 1.0 : -1.0;
            const double v = s + 0.3 * s1 + 0.1 * s2;
            // 4 Mi samples are exactly 131072 bits, so the size test cuts a bit short only if
            // kSamples or kSpui changes.
            for (int k = 0; k < kSpui && w.size() < kSamples; ++k)
                w.push_back(v);
            s2 = s1;
            s1 = s;
        }
        return w;
    }();
    return wave;
}

void getWaveChain(benchmark::State& state, const char* stages)
{
    std::string params = std::string("(bench (MDL_SUB_MODS \"") + stages +
                         "\") (MDL_MOD_TYPE MOD_TYPE_NRZ)"
                         " (DFE_PARM_GAIN 0.01) (DFE_PARM_NTAP 4) (DFE_PARM_LEVEL 1)"
                         " (DFE_PARM_NAVE 1) (CDR_PARM_DELTA 1e-3) (CDR_PARM_ALPHA 0.01)"
                         " (CDR_PARM_LOCK 8) (CDR_PARM_LOCTOL 1) (CDR_PARM_LOCLEN 10)"
                         " (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC)"
                         " (CTLE_PARM_BW 20) (CTLE_PARM_PEAK 5) (CTLE_PARM_BOOST 3)"
                         " (PTH_PARM_OFST 0) (PTH_PARM_GAIN 1))";
    // Init gets a lone 1 in sample 0 as its impulse response, with no aggressor columns.
    std::vector<double> impulse(256, 0.0);
    impulse[0] = 1.0;
    void* handle = nullptr;
    char* out = nullptr;
    char* msg = nullptr;
    if (AMI_Init(impulse.data(), long(impulse.size()), 0, kDt, kUI, &params[0], &out, &handle,
                 &msg) != 1) {
        state.SkipWithError("AMI_Init failed");
        AMI_Close(handle);
        return;
    }
    const std::vector<double>& input = prbsWave();
    std::vector<double> wave(input.size()), clock(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        // GetWave writes its result over its input, so the wave is restored before each pass, with
        // the timer stopped to keep the 32 MiB copy out of the result. The handle is not made
        // anew: a pass follows on from the one before.
        std::memcpy(wave.data(), input.data(), input.size() * sizeof(double));
        state.ResumeTiming();
        const long ok = AMI_GetWave(wave.data(), long(wave.size()), clock.data(), &out, handle);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Items are samples, so the rates of the chains compare directly with the pass-through ones.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    AMI_Close(handle);
}

}  // namespace

BENCHMARK_CAPTURE(getWaveChain, pass_through_empty, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(getWaveChain, pass_through_gain, "PTH")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(getWaveChain, dfe_cdr, "DFE")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(getWaveChain, ctle_dfe_cdr, "CTLE DFE")->Unit(benchmark::kMillisecond);

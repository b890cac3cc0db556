// CTLE Setup at a real line rate and GetWave through an FFE + CTLE chain.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "stages/ctle/TCTLE.h"

namespace {

using namespace ORV;

// 25.78125 Gb/s at 32 samples per unit interval.
const double kBitTime = 1.0 / 25.78125e9;
const double kDt = kBitTime / 32;

const char* kCtle =
    "(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 12.9)"
    "(CTLE_PARM_BW 30)(CTLE_PARM_BOOST 8)";

struct TModel {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;
    explicit TModel(const std::string& items)
    {
        tree.Parse("(bench " + items + ")");
        model.reset(TAMIModel::BuildModel(tree, "bench", kDt, kBitTime));
    }
};

// Setup after each change of key between two values (so that no cache answers).
void ColdSetups(benchmark::State& state, TCTLE* ctle, const char* key, const char* a, const char* b)
{
    int i = 0;
    for (auto _ : state) {
        ctle->SetValue(key, (i++ % 2) ? a : b);
        if (!ctle->Setup())
            state.SkipWithError("Setup failed");
    }
    state.counters["taps"] = double(ctle->ImpulseResponse().size());
}

// Every iteration builds the curve's causal filter (the boost alternates).
void BM_CtleSetupCold(benchmark::State& state)
{
    TModel m(std::string("(MDL_SUB_MODS CTLE)") + kCtle);
    ColdSetups(state, dynamic_cast<TCTLE*>(m.model->Chain().at(0)), "CTLE_PARM_BOOST", "8", "9");
}
BENCHMARK(BM_CtleSetupCold)->Unit(benchmark::kMillisecond);

// The pole-zero curve of poles at 5, 10, 20 GHz and zeros at 1, 2 GHz as its causal filter at
// 0.1 ps (the offset alternates).
void BM_CtleSetupColdPoleZero(benchmark::State& state)
{
    TAMIParam tree;
    tree.Parse("(bench (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)(CTLE_PARM_OFST 0)"
               "(CTLE_PARM_POLE \"5 10 20\")(CTLE_PARM_ZERO \"1 2\"))");
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "bench", 1e-13, kBitTime));
    ColdSetups(state, dynamic_cast<TCTLE*>(model->Chain().at(0)), "CTLE_PARM_OFST", "0", "1");
}
BENCHMARK(BM_CtleSetupColdPoleZero)->Unit(benchmark::kMillisecond);

// Setup before every block of a stateless chain: settings unchanged.
void BM_CtleSetupCached(benchmark::State& state)
{
    TModel m(std::string("(MDL_SUB_MODS CTLE)") + kCtle);
    TCTLE* ctle = m.model->Chain().empty() ? nullptr : dynamic_cast<TCTLE*>(m.model->Chain()[0]);
    ctle->Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(ctle->Setup());
}
BENCHMARK(BM_CtleSetupCached)->Unit(benchmark::kMicrosecond);

// GetWave over 1 Mi samples in blocks of state.range(0) samples, Setup before each block.
void BM_GetWaveFfeCtle(benchmark::State& state)
{
    TModel m(std::string("(MDL_SUB_MODS \"FFE CTLE\")(FFE_PARM_PRE1 -0.05)(FFE_PARM_POS1 -0.2)") +
             kCtle);
    const int total = 1 << 20, block = int(state.range(0));
    std::vector<double> impulse(4096, 0.0);
    impulse[0] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    char params[] = "(bench)";
    m.model->Init(impulse.data(), 4096, 0, kDt, kBitTime, params, &out, &msg);
    std::vector<double> wave(static_cast<size_t>(total)), clock(static_cast<size_t>(total) + 1);
    unsigned r = 0x7f;
    for (int i = 0; i < total; ++i) {
        if (i % 32 == 0) {
            unsigned b = ((r >> 6) ^ (r >> 5)) & 1u;
            r = ((r << 1) | b) & 0x7fu;
        }
        wave[size_t(i)] = (r & 1u) ? 1.0 : -1.0;
    }
    for (auto _ : state) {
        for (int at = 0; at < total; at += block)
            m.model->GetWave(wave.data() + at, std::min(block, total - at), clock.data(), &out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * total);
    state.counters["ctle_taps"] = double(m.model->Chain().at(1)->ImpulseResponse().size());
}
BENCHMARK(BM_GetWaveFfeCtle)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

// One static-solver extraction (TFSvrBase::Solve, kind 0) of the loop pair (two 100 x 35 um
// copper bars 300 um apart, signal and return) and of ten such bars over a back plane, at 1 Hz
// and 1 GHz: serial without kernel reuse, serial with reuse, and the default (reuse and the
// OpenMP kernel loop). Counters: filaments of the largest system, kernel evaluations, reused
// kernel values, mesh solves and those that ran the iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "fsvr/static/FSvrInductSweep.h"
#include "fsvr/static/FSvrStaticTuning.h"
#include "tests/fsvr/static/StaticRoot.h"

namespace {

using namespace ORV;

void Extract(benchmark::State& state)
{
    const bool ten = state.range(0) == 1;
    const double hz = state.range(1) == 0 ? 1.0 : 1e9;
    const int variant = static_cast<int>(state.range(2));
    const FSvrStaticTuning saved = fsvrStaticTuning();
    fsvrStaticTuning().threads = variant == 2 ? 0 : 1;
    fsvrStaticTuning().memo = variant != 0;
    for (auto _ : state) {
        orvtest::StaticRoot s('L');
        FSvrPlane back{18e-6, 5.8e7};
        FSvrLayer layer{200e-6, 4.0, 0.0, 0.0, 0.02};
        FSvrStack stack{};
        int32_t n = 1;
        if (ten) {
            stack.layerCount = 1;
            stack.layers = &layer;
            stack.back = &back;
            s.solver().SetStack(&stack);
            for (int k = 0; k < 10; ++k) s.Rect(250.0 * k, 100, 100, 35, static_cast<int16_t>(k + 1));
            n = 10;
        } else {
            s.Rect(0, 0, 100, 35, 1);
            s.Rect(300, 0, 100, 35, 0);
        }
        s.Frequency(hz);
        std::vector<double> r, l;
        if (s.Solve(n, &r, &l) != 0) state.SkipWithError(s.session()->message);
        benchmark::DoNotOptimize(r.data());
    }
    const InductStats& st = fsvrStaticLastStats();
    state.counters["filaments"] = st.maxFilaments;
    state.counters["kernels"] = static_cast<double>(st.kernelCalls);
    state.counters["reused"] = static_cast<double>(st.memoHits);
    state.counters["solves"] = st.solves;
    state.counters["factorisations"] = st.factorisations;
    fsvrStaticTuning() = saved;
}

// (case: 0 pair, 1 ten bars) x (0: 1 Hz, 1: 1 GHz) x (0 serial, 1 serial with reuse, 2 default)
BENCHMARK(Extract)
    ->ArgNames({"ten", "GHz", "variant"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

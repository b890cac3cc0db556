// The pattern voltage source over 10^4 to 10^6 bits: time per bit of a transient run in the real
// simulator (libngspice with the deliverable registered by "codemodel"), which must not grow with
// the pattern's length, and of the waveform's evaluation alone.

#include "bench/cmlib/NgspiceSession.h"
#include "cmlib/devices/vptn/vpsPattern.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_VptnTransient(benchmark::State& state)
{
    orvbench::TNgspiceSession& sim = orvbench::TNgspiceSession::Instance();
    if (!sim.Ready()) {
        state.SkipWithError("libngspice not available");
        return;
    }
    const long bits = long(state.range(0));
    const std::vector<std::string> deck = {
        "pattern source",
        "a1 %vd(out 0) pm",
        ".model pm vptn(pat=\"PRBS15_" + std::to_string(bits) + "\" seed=3 nr=0 bt=1e-10 rt=1e-11 ft=1e-11)",
        "r1 out 0 1k",
        ".tran 1e-10 " + std::to_string(double(bits) * 1e-10),
        ".end"};
    int points = 0;
    for (auto _ : state)
        points = sim.Run(deck, "out");
    if (points == 0)
        state.SkipWithError("transient run failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * bits);
    state.counters["time_points"] = double(points);
    state.counters["points_per_bit"] = double(points) / double(bits);
}
BENCHMARK(BM_VptnTransient)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Evaluation as a transient run calls it: forward in steps of a tenth of a bit, three calls per
// step, and every tenth step a step back.
void BM_VptnEvaluate(benchmark::State& state)
{
    const long bits = long(state.range(0));
    ORV::vpsWave wave(ORV::vpsPrbs(15, bits, 3), 0, 1.0, 1e-10, 1e-11, 1e-11, 0.0);
    double sum = 0.0;
    for (auto _ : state) {
        double next = 0.0;
        for (long s = 0; s < 10 * bits; ++s) {
            const double t = (double(s) - ((s % 10) == 9 ? 0.5 : 0.0)) * 1e-11;
            for (int k = 0; k < 3; ++k)
                sum += wave.Evaluate(t, next);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * bits);
}
BENCHMARK(BM_VptnEvaluate)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

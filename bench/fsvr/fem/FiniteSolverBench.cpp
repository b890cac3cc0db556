// The finite-element solver through its interface: a cold solve (mesh, model, assembly,
// factorisation, solutions, matrices) of microstrip lines in a row, for 1, 2, 10 and 40
// conductors; and a repeated solve with unchanged materials, which reuses mesh and solution.
#include <benchmark/benchmark.h>

#include "tests/fsvr/fem/FemRun.h"

using namespace femtest;

namespace {

// n traces 0.1 mm wide, 35 um thick, 0.2 mm apart on 0.2 mm of er 4.3 over a back plane.
Section Row(int n)
{
    Section s;
    s.layers = {{0.2, 4.3, 0.0}};
    for (int i = 0; i < n; ++i) s.traces.push_back({0.3 * i, 0.2, 0.1, 0.035, 1});
    return s;
}

void Counters(benchmark::State& state, const FemRun& run)
{
    state.counters["conductors"] = run.lines;
    state.counters["nodes"] = static_cast<double>(run.fem.Mesh().nodes.size());
    state.counters["elements"] = static_cast<double>(run.fem.Mesh().elements.size());
    state.counters["refineCallsPerMesh"] = static_cast<double>(run.fem.RefineCalls());
    state.counters["skylineEntries"] =
        run.fem.System().profile.empty() ? 0.0 : static_cast<double>(run.fem.System().profile.back());
}

void BM_ColdSolve(benchmark::State& state)
{
    const Section s = Row(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FemRun run(s);
        if (run.Hand() != 0 || run.Solve() != 0) state.SkipWithError("solve failed");
        benchmark::DoNotOptimize(run.result->C[0][0]);
        state.PauseTiming();
        Counters(state, run);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdSolve)->Arg(1)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// The engine's second solve with the same materials.
void BM_RepeatSolve(benchmark::State& state)
{
    FemRun run(Row(static_cast<int>(state.range(0))));
    if (run.Hand() != 0 || run.Solve() != 0) state.SkipWithError("solve failed");
    for (auto _ : state) {
        if (run.fem.Solve(run.result, FSVR_FORM_TABLE) != 0) state.SkipWithError("solve failed");
        benchmark::DoNotOptimize(run.result->C[0][0]);
    }
    Counters(state, run);
}
BENCHMARK(BM_RepeatSolve)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace

// The finite-element solver through its interface: a cold solve (mesh, model, assembly,
// factorisation, solutions, matrices) of microstrip lines in a row, for 1, 2, 10 and 40
// conductors; a cold solve of an open microstrip with its vacuum solve, for W/h 0.5 to 10 at the
// default mesh and at a finer one (near the mesh-converged Z0); and a repeated solve with
// unchanged materials, which reuses mesh and solution.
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
        if (run.Hand() != 0 || run.Solve() != 0) {
            state.SkipWithError("solve failed");
            break;
        }
        benchmark::DoNotOptimize(run.result->C[0][0]);
        state.PauseTiming();
        Counters(state, run);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdSolve)->Arg(1)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// Microstrip W/h = range(0) / 10 over 100 um of er 4 without a top plane, strip 0.1 um thick, at
// refinement density range(1) / 100: both solves of the line (dielectric and vacuum), Z0 and the
// mesh as counters.
void BM_OpenMicrostrip(benchmark::State& state)
{
    const double u = static_cast<double>(state.range(0)) / 10.0;
    Section s;
    s.unit = 1e-6;
    s.layers = {{100.0, 4.0, 0.0}};
    s.traces = {{-50.0 * u, 100.0, 100.0 * u, 0.1, 1}};
    for (auto _ : state) {
        FemRun run(s);
        run.root->settings->refineDensity = static_cast<double>(state.range(1)) / 100.0;
        std::vector<double> vacuum;
        if (run.Hand() != 0 || run.Solve() != 0) {
            state.SkipWithError("solve failed");
            break;
        }
        const double c = run.result->C[0][0];
        if (run.SolveVacuum(vacuum) != 0) {
            state.SkipWithError("vacuum solve failed");
            break;
        }
        state.PauseTiming();
        Counters(state, run);
        state.counters["Z0"] = 1.0 / (kC0 * std::sqrt(c * vacuum.at(0)) * 1e-10);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMicrostrip)
    ->Args({5, 100})
    ->Args({10, 100})
    ->Args({20, 100})
    ->Args({50, 100})
    ->Args({100, 100})
    ->Args({5, 3})
    ->Args({100, 3})
    ->Unit(benchmark::kMillisecond);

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

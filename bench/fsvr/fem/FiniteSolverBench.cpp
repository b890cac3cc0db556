// The finite-element solver through its interface: a cold solve (mesh, model, assembly,
// factorisation, solutions, matrices) of microstrip lines in a row, for 1, 2, 10 and 40
// conductors; a cold solve of an open microstrip with its vacuum solve, for W/h 0.5 to 10 at the
// default mesh and at a finer one (near the mesh-converged Z0); and a repeated solve with
// unchanged materials, which reuses mesh and solution; the cold solves of a table of microstrips
// as a stack-up writes them (metal layer of er 1), with Z0 against Hammerstad-Jensen.
#include <benchmark/benchmark.h>

#include "tests/fsvr/fem/FemMicrostrip.h"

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

// Cold solves of a single line, both (the dielectric and the vacuum one) timed, at refinement
// density: Z0 (and, with a reference, errPct from it) and the mesh as counters.
void SolveLines(benchmark::State& state, const Section& s, double density, double reference = 0.0)
{
    for (auto _ : state) {
        FemRun run(s);
        run.root->settings->refineDensity = density;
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
        const double z0 = 1.0 / (kC0 * std::sqrt(c * vacuum.at(0)) * 1e-10);
        state.counters["Z0"] = z0;
        if (reference > 0.0) state.counters["errPct"] = 100.0 * (z0 / reference - 1.0);
        state.ResumeTiming();
    }
}

// Microstrip W/h = range(0) / 10 over 100 um of er 4 without a top plane, strip 0.1 um thick, at
// refinement density range(1) / 100.
void BM_OpenMicrostrip(benchmark::State& state)
{
    const double u = static_cast<double>(state.range(0)) / 10.0;
    Section s;
    s.unit = 1e-6;
    s.layers = {{100.0, 4.0, 0.0}};
    s.traces = {{-50.0 * u, 100.0, 100.0 * u, 0.1, 1}};
    SolveLines(state, s, static_cast<double>(state.range(1)) / 100.0);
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

// A microstrip of the table at the default mesh: h = range(0) um, t = range(1) / 10 um, W/h =
// range(2) / 10, er = range(3) / 10, a metal layer of er 1 over the substrate and a back plane;
// errPct from Hammerstad-Jensen with the thickness correction. One cold solve per row.
void BM_MicrostripTable(benchmark::State& state)
{
    const double h = static_cast<double>(state.range(0)), t = state.range(1) / 10.0;
    const double u = state.range(2) / 10.0, er = state.range(3) / 10.0;
    SolveLines(state, MetalLayerMicrostrip(h, er, t, u * h), 0.0, HammerstadJensen(u, t / h, er).z0);
}
void MicrostripRows(benchmark::internal::Benchmark* b)
{
    for (int h : {50, 100, 200})
        for (int er : {22, 40, 98})
            for (int t : {1, 10, 50, 350})
                for (int u : {1, 3, 10, 20, 30, 100, 200}) b->Args({h, t, u, er});
}
BENCHMARK(BM_MicrostripTable)->Apply(MicrostripRows)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The finite-element solver through its interface: a cold solve (mesh, model, assembly,
// factorisation, solutions, matrices) of microstrip lines in a row, for 1, 2, 10 and 40
// conductors; a cold solve of an open microstrip with its vacuum solve, for W/h 0.5 to 10 at the
// default mesh and at a finer one (near the mesh-converged Z0); and a repeated solve with
// unchanged materials, which reuses mesh and solution; the cold solves of a table of microstrips
// as a stack-up writes them (metal layer of er 1), with Z0 against Hammerstad-Jensen.
#include <algorithm>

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

// A solve from the cross-section, mesh included, timed; the mesh as counters.
void ColdSolve(benchmark::State& state, const Section& s)
{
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

void BM_ColdSolve(benchmark::State& state) { ColdSolve(state, Row(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ColdSolve)->Arg(1)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// n traces 100 um wide, t = range(1) / 10 um thick, 200 um apart on 100 um of er 4 under a metal
// layer of their thickness, over a back plane: 40 of them need the sized grading.
void BM_ColdSolveThinRow(benchmark::State& state)
{
    const double t = static_cast<double>(state.range(1)) / 10.0;
    Section s = MetalLayerMicrostrip(100.0, 4.0, t, 100.0);
    s.traces.clear();
    for (int i = 0; i < state.range(0); ++i) s.traces.push_back({200.0 * i, 100.0, 100.0, t, 1});
    ColdSolve(state, s);
}
BENCHMARK(BM_ColdSolveThinRow)
    ->Args({10, 1})
    ->Args({40, 1})
    ->Args({40, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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

// Cross-sections around the mesher's point bound, each solved twice: as a user runs it (code,
// refusedBeforeMeshing, C11 in pF/cm) and with the refusal before meshing switched off (meshNodes,
// 0 where the mesher stopped at its bound); estimate: the points the solver sized the mesh by.
void BoundCase(benchmark::State& state, const Section& s)
{
    for (auto _ : state) {
        double estimate = 0.0, nodes = 0.0, c11 = 0.0;
        int32_t code = 0, unrefused = 0;
        int64_t refineCalls = 0;
        {
            FemRun run(s);
            code = run.Hand();
            if (code == 0) code = run.Solve();
            estimate = run.fem.EstimatedPoints();
            if (code == 0) c11 = run.result->C[0][0];
            refineCalls = run.fem.RefineCalls();
        }
        {
            FemRun run(s);
            run.fem.SetRefusalBeforeMeshing(false);
            unrefused = run.Hand();
            if (unrefused == 0) unrefused = run.Solve();
            nodes = unrefused == 0 ? static_cast<double>(run.fem.Mesh().nodes.size()) : 0.0;
        }
        state.counters["estimate"] = estimate;
        state.counters["meshNodes"] = nodes;
        state.counters["C11"] = c11;
        state.counters["code"] = code;
        state.counters["refusedBeforeMeshing"] = code != 0 && refineCalls == 0 ? 1 : 0;
        state.counters["unrefusedCode"] = unrefused;
    }
}

// A stripline range(0) um high (planes above and below, er 4), its trace range(1) um wide and
// min(10, h / 10) um thick in the middle, with a layer of er 1 range(2) / 100 um thick across the
// domain: where range(3) is 0 the trace sits on it, otherwise it lies a quarter of the way up.
void BM_BoundStripline(benchmark::State& state)
{
    const double h = static_cast<double>(state.range(0)), w = static_cast<double>(state.range(1));
    const double d = state.range(2) / 100.0, t = std::min(10.0, h / 10.0);
    const double zt = (h - t) / 2, zl = state.range(3) == 0 ? zt : h / 4;
    Section s;
    s.unit = 1e-6;
    s.top = s.back = true;
    s.layers = {{zl, 4.0, 0.0}, {d, 1.0, 0.0}, {h - zl - d, 4.0, 0.0}};
    s.traces = {{-w / 2, zt, w, t, 1}};
    BoundCase(state, s);
}
void BoundStriplineRows(benchmark::internal::Benchmark* b)
{
    const int sizes[][2] = {{10, 20}, {100, 100}, {200, 400}, {395, 1000}, {400, 1000}};
    for (const auto& hw : sizes)
        for (int d : {5, 6, 7, 8, 9, 10, 12, 15, 20, 30})
            for (int at : {0, 1}) b->Args({hw[0], hw[1], d, at});
}
BENCHMARK(BM_BoundStripline)
    ->Apply(BoundStriplineRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// range(0) traces 100 um wide and range(1) / 10 um thick, 200 um apart, in the metal-layer stack
// over 100 um of er 4 and a back plane.
void BM_BoundRow(benchmark::State& state)
{
    const double t = state.range(1) / 10.0;
    Section s = MetalLayerMicrostrip(100.0, 4.0, t, 100.0);
    s.traces.clear();
    for (int i = 0; i < state.range(0); ++i) s.traces.push_back({200.0 * i, 100.0, 100.0, t, 1});
    BoundCase(state, s);
}
BENCHMARK(BM_BoundRow)
    ->ArgsProduct({{10, 20, 40, 60, 80}, {1, 10}})
    ->Iterations(1)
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

// The S-parameter block's transient work per simulator call, sprm4 and sprm20 with N = 4096 over
// 100,000 time points (two calls each, one accepted point every half impulse interval): the
// history convolution direct (method 1) or partitioned (method 2), once per accepted grid point;
// beside it the cost of the direct sums at every call; the impulse responses (the grid form of
// data on a uniform grid from 0 Hz, and the interpolation other data take); the bulk delays, the
// grid form, the window checks and the choice of reference of the read; and sprm4 in a
// transient run of the real simulator (libngspice with the deliverable registered by "codemodel").

#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/devices/sprm/sparamTransient.h"

#include <benchmark/benchmark.h>

#include "bench/cmlib/NgspiceSession.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ORV;
typedef std::complex<double> C;

const int kPoints = 100000;

// n ports, 401 points to 20 GHz (N = 4096): lossy coupled lines with delays of a few hundred ps.
SparamData coupled(int n)
{
    SparamData d;
    d.portCount = n;
    d.pointCount = 401;
    d.elements.resize(size_t(n) * size_t(n));
    for (int k = 0; k < 401; ++k)
        d.freq.push_back(0.05 * k);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (double f : d.freq) {
                const int a = std::min(i, j), b = std::max(i, j);
                const double tau = 0.1 + 0.05 * (a + b);
                const C s = (a == b ? 0.05 : 0.3 / (1 + b - a)) * std::exp(-f / 40.0) *
                            std::exp(C(0.0, -6.283185307179586 * f * tau));
                d.at(i, j).points.push_back(s.real());
                d.at(i, j).points.push_back(s.imag());
            }
    sparamToImpulse(d, 0.75);
    return d;
}

const SparamData& network(int n)
{
    static SparamData four = coupled(4), twenty = coupled(20);
    return n == 4 ? four : twenty;
}

void BM_SprmCalls(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto method = TSparamConvolver::EMethod(state.range(1));
    const SparamData& d = network(n);
    std::vector<double> v(static_cast<size_t>(n), 0.0);
    SparamBranches tran;
    tran.Resize(n);
    double sink = 0.0;
    for (auto _ : state) {
        TSparamEngine e;
        e.Setup(d, v.data(), 0.0, method);
        tran.Set(e.Conductance().data());
        const double h = e.Interval() / 2.0;
        for (int p = 1; p <= kPoints; ++p) {
            for (int i = 0; i < n; ++i)
                v[size_t(i)] = std::sin(1e-3 * p * (i + 1));
            for (int call = 0; call < 2; ++call) {
                e.Advance(p * h, (p - 1) * h, v.data());
                tran.ForEachStamp([&](int, double re, double) { sink += re; });
                sink += e.HistoryCurrent()[0];
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["per_call"] = benchmark::Counter(2.0 * kPoints * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The direct sums over every port pair and all N - 1 past waves at every call, as when the
// history is not kept between calls.
void BM_SprmDirectSumsEveryCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    const SparamData& d = network(n);
    const int calls = int(state.range(1));
    TSparamConvolver conv;
    conv.Init(n, d.fftLength / 2 - 1, [&](int i, int k) { return d.at(i, k).impulse.data() + 1; },
              TSparamConvolver::METHOD_DIRECT);
    std::vector<double> x(static_cast<size_t>(n), 0.1), out(static_cast<size_t>(n));
    for (auto _ : state)
        for (int c = 0; c < calls; ++c)
            conv.Push(x.data(), out.data());
    benchmark::DoNotOptimize(out);
    state.counters["per_call"] = benchmark::Counter(double(calls) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The impulse responses of a block (once per file and settings): the grid form's responses
// (grid 1) or the interpolation onto N bins and one transform per pair (grid 0), and the hold of
// the weights' gain within the data's.
void BM_SprmImpulses(benchmark::State& state)
{
    SparamData d = network(int(state.range(0)));
    if (state.range(1))
        sparamBuildGrid(d);
    else
        d.gridSteps = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sparamToImpulse(d, 0.75));
}

// The data's preparation after the read: the elements' bulk delays, their grid form and the
// checks of the time window of the data's step; off the grid form (grid 0: the data without
// their 0 Hz point) the delays per interval and the linear interpolation instead.
void BM_SprmBulkDelaysAndWindow(benchmark::State& state)
{
    SparamData d = network(int(state.range(0)));
    if (!state.range(1)) {
        d.freq.erase(d.freq.begin());
        d.pointCount -= 1;
        for (SparamElement& e : d.elements)
            e.points.erase(e.points.begin(), e.points.begin() + 2);
    }
    std::vector<SparamNotice> notices;
    for (auto _ : state) {
        sparamBulkDelays(d);
        sparamBuildGrid(d);
        notices.clear();
        benchmark::DoNotOptimize(sparamWindowCheck(d, notices) && sparamTailCheck(d, notices));
    }
}

// The read's choice of reference for data written in 75 ohm: carried to 50 ohm at every point
// (the matrix of the reflections' energy compared in both).
void BM_SprmReference(benchmark::State& state)
{
    const SparamData& given = network(int(state.range(0)));
    const int n = given.portCount;
    std::vector<double> to(static_cast<size_t>(n), 75.0);
    std::vector<std::vector<double>> points;
    SparamData in75 = given;
    sparamRenormalised(given, to, points);
    for (size_t e = 0; e < in75.elements.size(); ++e) {
        in75.elements[e].points = points[e];
        in75.elements[e].refZ = 75.0;
    }
    for (auto _ : state) {
        SparamData d = in75;
        sparamChooseReference(d);
        benchmark::DoNotOptimize(d.elements[0].points.data());
    }
}

// sprm4 between sources and loads in libngspice: 1.25 us of simulated time, about 100,000 points.
void BM_Sprm4Ngspice(benchmark::State& state)
{
    orvbench::TNgspiceSession& sim = orvbench::TNgspiceSession::Instance();
    if (!sim.Ready()) {
        state.SkipWithError("libngspice not available");
        return;
    }
    // Written once, removed when the program ends.
    static const struct TFile {
        std::string path = "/tmp/orv-sprm-bench-" + std::to_string(long(getpid())) + ".s4p";
        TFile() { write(); }
        ~TFile() { std::remove(path.c_str()); }
        void write() const
        {
            const SparamData& d = network(4);
            std::ofstream out(path);
            out.precision(12);
            out << "# GHz S RI R 50\n";
            for (int k = 0; k < d.pointCount; ++k) {
                out << d.freq[size_t(k)];
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        out << " " << d.re(i, j, k) << " " << d.im(i, j, k);
                out << "\n";
            }
        }
    } file;
    const std::vector<std::string> deck = {"sprm4 bench",
                                           "v1 s1 0 pulse(0 1 0.1n 30p 30p 1n 2n)",
                                           "v2 s2 0 pulse(0 1 0.6n 30p 30p 1n 2.5n)",
                                           "r1 s1 p1 50", "r2 s2 p2 50", "r3 p3 0 50", "r4 p4 0 50",
                                           "a1 p1 0 p2 0 p3 0 p4 0 p1 p2 p1 p3 p1 p4 p2 p3 p2 p4 p3 p4 0 0 sm",
                                           ".model sm sprm4(file=\"" + file.path + "\")",
                                           ".tran 12.5p 1.25u",
                                           ".end"};
    int points = 0;
    for (auto _ : state)
        points = sim.Run(deck, "time");
    state.counters["points"] = double(points);
    state.counters["per_point"] = benchmark::Counter(double(points) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_SprmCalls)
    ->ArgNames({"ports", "method"})
    ->Args({4, TSparamConvolver::METHOD_DIRECT})
    ->Args({4, TSparamConvolver::METHOD_PARTITIONED})
    ->Args({20, TSparamConvolver::METHOD_DIRECT})
    ->Args({20, TSparamConvolver::METHOD_PARTITIONED})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SprmDirectSumsEveryCall)
    ->ArgNames({"ports", "calls"})
    ->Args({4, 200000})
    ->Args({20, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SprmImpulses)
    ->ArgNames({"ports", "grid"})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SprmBulkDelaysAndWindow)
    ->ArgNames({"ports", "grid"})
    ->Args({4, 1})
    ->Args({20, 1})
    ->Args({4, 0})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SprmReference)->ArgNames({"ports"})->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprm4Ngspice)->Unit(benchmark::kMillisecond)->Iterations(1);

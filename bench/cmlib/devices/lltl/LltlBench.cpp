// The lossless coupled lines in the real simulator: a transient of 100,000 time points (1 ps
// steps) of ten 50 ohm, 0.5 ns lines as one lltl10, as ten lltl1 and as ten of the simulator's
// own T lines, in libngspice with the deliverable registered. The simulator's code-model layer
// loads every partial of every port pair of an instance at each iteration (231 x 231 for
// lltl10), which the time per point shows beside the device's own time per call
// (LltlCallBench.cpp).

#include "bench/cmlib/NgspiceSession.h"
#include "cmlib/expand/cmCardExpand.h"
#include "common/TempDir.h"
#include "bench/cmlib/LineBenchTable.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kLines = 10;

enum TKind { ONE_LLTL10, TEN_LLTL1, TEN_T };

// Ten lines, each driven through 50 ohm by a 1 V pulse train and ended in 50 ohm.
std::vector<std::string> deck(const std::string& file, TKind kind, long points)
{
    std::vector<std::string> d = {"ten lines", "vs src 0 pulse(0 1 100p 20p 20p 1n 2n)"};
    std::vector<std::string> card = {"a1"};
    for (int i = 0; i < kLines; ++i) {
        d.push_back("rs" + std::to_string(i) + " src n" + std::to_string(i) + " 50");
        d.push_back("rl" + std::to_string(i) + " f" + std::to_string(i) + " 0 50");
        const std::string n = "n" + std::to_string(i), f = "f" + std::to_string(i);
        if (kind == TEN_T)
            d.push_back("t" + std::to_string(i) + " " + n + " 0 " + f + " 0 z0=50 td=0.5n");
        if (kind == TEN_LLTL1)
            d.push_back(ORV::cmExpandLineCard({"a" + std::to_string(i), n, "0", f, "0", "mone"}));
    }
    if (kind == TEN_LLTL1)
        d.push_back(".model mone lltl1(file=\"" + file + "\" model=\"bus\" length=0.1)");
    if (kind == ONE_LLTL10) {
        for (int i = 0; i < kLines; ++i)
            card.push_back("n" + std::to_string(i));
        card.push_back("0");
        for (int i = 0; i < kLines; ++i)
            card.push_back("f" + std::to_string(i));
        card.push_back("0");
        card.push_back("mbus");
        d.push_back(ORV::cmExpandLineCard(card));
        d.push_back(".model mbus lltl10(file=\"" + file + "\" model=\"bus\" length=0.1)");
    }
    d.push_back(".tran 1p " + std::to_string(points) + "p 0 1p");
    d.push_back(".end");
    return d;
}

void transient(benchmark::State& state, TKind kind)
{
    const long points = long(state.range(0));
    orvbench::TNgspiceSession& sim = orvbench::TNgspiceSession::Instance();
    if (!sim.Ready()) {
        state.SkipWithError("libngspice not available");
        return;
    }
    // the simulator lower-cases the deck, file names included
    const std::string file = "/tmp/orv-lltl-bench-" + std::to_string(long(getpid())) + ".lcf";
    orvtest::WriteFile(file, linebench::Table(kind == TEN_LLTL1 ? 1 : kLines, false));
    const std::vector<std::string> lines = deck(file, kind, points);
    int done = 0;
    for (auto _ : state)
        done = sim.Run(lines, "time");
    std::remove(file.c_str());
    if (done < points)
        state.SkipWithError("transient run failed");
    state.counters["time_points"] = double(done);
    state.counters["points/s"] = benchmark::Counter(double(done), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TransientOneLltl10(benchmark::State& state) { transient(state, ONE_LLTL10); }
void BM_TransientTenLltl1(benchmark::State& state) { transient(state, TEN_LLTL1); }
void BM_TransientTenT(benchmark::State& state) { transient(state, TEN_T); }
BENCHMARK(BM_TransientOneLltl10)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenLltl1)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenT)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

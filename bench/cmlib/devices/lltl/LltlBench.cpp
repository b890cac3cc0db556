// The lossless coupled lines in the real simulator: a transient of 100,000 time points (1 ps
// steps) of ten 50 ohm, 0.5 ns lines as one lltl10, as ten lltl1 and as ten of the simulator's
// own T lines, in libngspice with the deliverable registered. The simulator's code-model layer
// loads every partial of every port pair of an instance at each iteration (231 x 231 for
// lltl10), which the time per point shows beside the device's own time per call
// (LltlCallBench.cpp). The lltl10 card overruns the simulator's 512-token card table, which
// turns on finite-difference partials: one more device call per connection at each iteration.

#include "bench/cmlib/LineBenchDeck.h"
#include "bench/cmlib/LineBenchTable.h"

#include <string>
#include <vector>

namespace {

const int kLines = 10;

enum TKind { ONE_LLTL10, TEN_LLTL1, TEN_T };

// Ten lines, each driven through 50 ohm by a 1 V pulse train and ended in 50 ohm.
std::vector<std::string> deck(const std::string& file, TKind kind, long points)
{
    std::vector<std::string> d = linebench::TerminatedLines(
        "ten lines", "vs src 0 pulse(0 1 100p 20p 20p 1n 2n)", kLines, [&](const std::string& k) -> std::string {
            const std::string n = "n" + k, f = "f" + k;
            if (kind == TEN_T)
                return "t" + k + " " + n + " 0 " + f + " 0 z0=50 td=0.5n";
            if (kind == TEN_LLTL1)
                return ORV::cmExpandLineCard({"a" + k, n, "0", f, "0", "mone"});
            return "";
        });
    if (kind == TEN_LLTL1)
        d.push_back(".model mone lltl1(file=\"" + file + "\" model=\"bus\" length=0.1)");
    if (kind == ONE_LLTL10) {
        d.push_back(linebench::BusCard("a1", kLines, "mbus"));
        d.push_back(".model mbus lltl10(file=\"" + file + "\" model=\"bus\" length=0.1)");
    }
    d.push_back(".tran 1p " + std::to_string(points) + "p 0 1p");
    d.push_back(".end");
    return d;
}

void transient(benchmark::State& state, TKind kind)
{
    linebench::Transient(state, "orv-lltl-bench", linebench::Table(kind == TEN_LLTL1 ? 1 : kLines, false),
                         [&](const std::string& file, long points) { return deck(file, kind, points); });
}

void BM_TransientOneLltl10(benchmark::State& state) { transient(state, ONE_LLTL10); }
void BM_TransientTenLltl1(benchmark::State& state) { transient(state, TEN_LLTL1); }
void BM_TransientTenT(benchmark::State& state) { transient(state, TEN_T); }
BENCHMARK(BM_TransientOneLltl10)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenLltl1)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenT)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The lossy coupled lines in the real simulator: a transient of 100,000 time points (1 ps steps)
// of one 1 m line (R 10 ohm/m, 50 ohm) as lytl1 and as the simulator's LTRA, and of ten such
// lines as one lytl10, as ten lytl1 and as ten LTRA, in libngspice with the deliverable
// registered. The simulator's code-model layer loads every partial of every port pair of an
// instance at each iteration (231 x 231 for lytl10), which the time per point shows beside the
// device's own time per call (LytlCallBench.cpp). The lytl10 card overruns the simulator's
// 512-token card table, which turns on finite-difference partials: one more device call per
// connection at each iteration.

#include "bench/cmlib/LineBenchDeck.h"
#include "bench/cmlib/LineBenchTable.h"

#include <string>
#include <vector>

namespace {

enum TKind { ONE_LYTL1, ONE_LTRA, ONE_LYTL10, TEN_LYTL1, TEN_LTRA };

int linesOf(TKind kind) { return kind == ONE_LYTL1 || kind == ONE_LTRA ? 1 : 10; }

// Each line driven through 50 ohm by a 1 V pulse train and ended in 50 ohm.
std::vector<std::string> deck(const std::string& file, TKind kind, long points)
{
    const int lines = linesOf(kind);
    std::vector<std::string> d = linebench::TerminatedLines(
        "lossy lines", "vs src 0 pulse(0 1 100p 50p 50p 4n 8n)", lines, [&](const std::string& k) -> std::string {
            const std::string n = "n" + k, f = "f" + k;
            if (kind == ONE_LTRA || kind == TEN_LTRA)
                return "o" + k + " " + n + " 0 " + f + " 0 mltra";
            if (kind == ONE_LYTL1 || kind == TEN_LYTL1)
                return ORV::cmExpandLineCard({"a" + k, n, "0", f, "0", "mone"});
            return "";
        });
    if (kind == ONE_LTRA || kind == TEN_LTRA)
        d.push_back(".model mltra ltra r=10 l=250n g=0 c=100p len=1");
    if (kind == ONE_LYTL1 || kind == TEN_LYTL1)
        d.push_back(".model mone lytl1(file=\"" + file + "\" model=\"bus\" length=1)");
    if (kind == ONE_LYTL10) {
        d.push_back(linebench::BusCard("a1", lines, "mbus"));
        d.push_back(".model mbus lytl10(file=\"" + file + "\" model=\"bus\" length=1)");
    }
    d.push_back(".tran 1p " + std::to_string(points) + "p 0 1p");
    d.push_back(".end");
    return d;
}

void transient(benchmark::State& state, TKind kind)
{
    linebench::Transient(state, "orv-lytl-bench", linebench::Table(kind == ONE_LYTL10 ? 10 : 1, false, 0.1),
                         [&](const std::string& file, long points) { return deck(file, kind, points); });
}

void BM_TransientLytl1(benchmark::State& state) { transient(state, ONE_LYTL1); }
void BM_TransientLtra(benchmark::State& state) { transient(state, ONE_LTRA); }
void BM_TransientLytl10(benchmark::State& state) { transient(state, ONE_LYTL10); }
void BM_TransientTenLytl1(benchmark::State& state) { transient(state, TEN_LYTL1); }
void BM_TransientTenLtra(benchmark::State& state) { transient(state, TEN_LTRA); }
BENCHMARK(BM_TransientLytl1)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientLtra)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientLytl10)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenLytl1)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// LTRA's convolution runs over its whole history at every point: ten of them over 100,000 points
// take tens of minutes, so they run over 10,000 (the single LTRA line shows the scaling).
BENCHMARK(BM_TransientLtra)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransientTenLtra)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

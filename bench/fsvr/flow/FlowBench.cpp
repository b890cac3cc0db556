// Cold field solves through fsvrSolveFile (a new solve, mesh and filament model every time),
// with the share of each phase: the solvers' calls are timed by wrappers around the registered
// solvers; the rest is parsing, the engine's own work, the sweep, the model text and teardown.
// Inputs no board holds are timed to their refusal, with the peak memory of a process that only
// refuses them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "bench/fsvr/FSvrBenchInputs.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/FSvrEntry.h"

using namespace ORV;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds spent per phase since the last reset.
std::map<std::string, double>& phaseTimes()
{
    static std::map<std::string, double> times;
    return times;
}

// Forwards every call to the solver made by the maker it wraps, timing Start, SetStack and
// AddConductor as the set-up and each Solve by its place in the solve (low, high, vacuum).
class TTimedSolver : public TFSvrBase {
public:
    TTimedSolver(TFSvrBase* inner, const char* name) : mInner(inner), mName(name) {}
    ~TTimedSolver() override { delete mInner; }
    int32_t Start(StaticSession** slot, const char* run) override
    {
        return Timed("set-up", [&] { return mInner->Start(slot, run); });
    }
    int32_t Release(StaticSession* s) override { return mInner->Release(s); }
    int32_t SetSettings(FSvrSettings* s) override
    {
        return Timed("set-up", [&] { return mInner->SetSettings(s); });
    }
    int32_t SetStack(const FSvrStack* s) override
    {
        return Timed("set-up", [&] { return mInner->SetStack(s); });
    }
    int32_t AddConductor(const FSvrConductor* c) override
    {
        return Timed("set-up", [&] { return mInner->AddConductor(c); });
    }
    int32_t Relay(intptr_t a, intptr_t b, intptr_t c) override { return mInner->Relay(a, b, c); }
    int32_t Solve(FSvrRlgc* r, int32_t form) override
    {
        // The finite-element solver's third solve is the vacuum one; the static solver's further
        // solves are those below the high frequency (R of thin conductors, the table's L).
        static const char* const kPlace[] = {"low", "high", "vacuum", "further"};
        const char* place = kPlace[mSolves < 2 ? mSolves : mName == "static" ? 3 : 2];
        ++mSolves;
        return Timed(std::string("solve ") + place, [&] { return mInner->Solve(r, form); });
    }

private:
    template <class F>
    int32_t Timed(const std::string& phase, F f)
    {
        const auto t0 = Clock::now();
        const int32_t code = f();
        phaseTimes()[mName + " " + phase] += std::chrono::duration<double>(Clock::now() - t0).count();
        return code;
    }
    TFSvrBase* mInner;
    std::string mName;
    int mSolves = 0;
};

FSvrSolverMaker gStaticMaker = nullptr;
FSvrSolverMaker gFiniteMaker = nullptr;

void wrapSolvers()
{
    static bool wrapped = false;
    if (wrapped) return;
    wrapped = true;
    gStaticMaker = fsvrSolverMaker(FSVR_STATIC_SOLVER);
    gFiniteMaker = fsvrSolverMaker(FSVR_FINITE_SOLVER);
    fsvrRegisterSolver(FSVR_STATIC_SOLVER, []() -> TFSvrBase* {
        TFSvrBase* inner = gStaticMaker ? gStaticMaker() : nullptr;
        return inner ? new TTimedSolver(inner, "static") : nullptr;
    });
    fsvrRegisterSolver(FSVR_FINITE_SOLVER, []() -> TFSvrBase* {
        TFSvrBase* inner = gFiniteMaker ? gFiniteMaker() : nullptr;
        return inner ? new TTimedSolver(inner, "finite") : nullptr;
    });
}

std::string tenTraceStackup()
{
    std::string t = "UNIT = UM\nMODEL = BUS10\nFRFREQ = 1E6\nTOFREQ = 20E9\nNUM_LAYER = 5\n"
                    "LAYER_0 = 0, GT, 17, 5.8e7, x, 1, 0, 0, y, PLANE\n"
                    "LAYER_1 = 1, D1, 200, 0, x, 4.0, 0.015, 0, y, MEDIUM\n"
                    "LAYER_2 = 2, S1, 17, 5.8e7, x, 4.0, 0.015, 0, y, SIGNAL\n"
                    "LAYER_3 = 3, D2, 200, 0, x, 4.0, 0.015, 0, y, MEDIUM\n"
                    "LAYER_4 = 4, GB, 17, 5.8e7, x, 1, 0, 0, y, PLANE\nNUM_TRACE = 10\n";
    for (int k = 0; k < 10; ++k)
        t += "TRACE_" + std::to_string(k) + " = " + std::to_string(k) + ", SE, 100, 5, 150, 0, a, b, S1\n";
    return t;
}

// Standard output goes to /dev/null while the solves print their banners.
class QuietStdout {
public:
    QuietStdout() : mSaved(dup(1))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(mSaved, 1);
        close(mSaved);
    }

private:
    int mSaved;
};

void solveCold(benchmark::State& state, const std::string& name, const std::string& text)
{
    wrapSolvers();
    orvtest::TempDir dir;
    const std::string path = dir.Write(name, orvbench::stamped(text));
    phaseTimes().clear();
    double total = 0.0;
    int failures = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            char* model = fsvrSolveFile(path.c_str(), "TAB", nullptr, 0);
            total += std::chrono::duration<double>(Clock::now() - t0).count();
            failures += model == nullptr;
            std::free(model);
        }
    }
    if (failures) state.SkipWithError("a solve failed");
    double solvers = 0.0;
    for (const auto& p : phaseTimes()) {
        state.counters[p.first + " %"] = 100.0 * p.second / total;
        solvers += p.second;
    }
    state.counters["rest %"] = 100.0 * (total - solvers) / total;
}

// A 100 um copper trace 100 um over a plane, t um thick, as a 47-point table up to 20 GHz: 1 and
// 2 um get further static solves below 20 GHz, 35 um none.
std::string trace(int t)
{
    return "LINEARUNITS UM\nNAME TRACE\nSTACK\nILD1 H=100 E=4 TAND=0.02\nBACKPLANE H=17 SIGMA=5.8E7\n"
           "CONDUCTORS\nSIGNAL a X1=0 Z1=100 X2=100 Z2=" +
           std::to_string(100 + t) +
           " SIGMA=5.8E7\nANALYSIS\nFREQUENCY BEGIN=1 END=2E10 POINTS=47\nEND\n";
}

// A 1 um x 200 um copper microstrip as a stack-up writes it (a metal layer over 100 um of er 4,
// the substrate and the back plane), a 47-point table up to 1 GHz: the strip is a tenth of ten
// skin depths thick there, so the table gets further static solves.
const char* const kThinMicrostrip =
    "LINEARUNITS UM\nNAME MS\nSTACK\nILM1 Z=100 H=1 E=1 TAND=0 SIGMA=5.8e7\n"
    "ILD2 Z=0 H=100 E=4 TAND=0.02\nSUBSTRATE H=0 SIGMA=5.8e7\nBACKPLANE H=17 SIGMA=5.8e7\n"
    "CONDUCTORS\nSIGNAL a X1=0 Z1=100 X2=200 Z2=101 SIGMA=5.8e7 LAYER=ILM1\n"
    "ANALYSIS\nFREQUENCY BEGIN=1 END=1E9 POINTS=47\nEND\n";

// Inputs refused before the solvers' work, by the index the benchmark's argument gives.
struct TRefused {
    const char* name;
    std::string text;
};

std::vector<TRefused> refusedInputs()
{
    auto line = [](const std::string& conductors, const std::string& frequency) {
        return "LINEARUNITS UM\nNAME STRIP\nSTACK\nTOPPLANE H=10 SIGMA=5.8E7\nILD2 H=210 E=4.3 TAND=0.01\n"
               "ILD1 H=200 E=4.3 TAND=0.01\nBACKPLANE H=10 SIGMA=5.8E7\nCONDUCTORS\n" +
               conductors + "ANALYSIS\n" + frequency + "END\n";
    };
    auto stackup = [](int traces, const char* width) {
        std::string t = "UNIT = UM\nMODEL = TL1\nNUM_LAYER = 3\nLAYER_0 = 0, TOP, 1.4, 5.8e7, x, 1, 0, 0, y, SIGNAL\n"
                        "LAYER_1 = 1, DIEL, 4, 0, x, 4.2, 0.02, 0, y, MEDIUM\n"
                        "LAYER_2 = 2, GND, 1.4, 5.8e7, x, 1, 0, 0, y, PLANE\nNUM_TRACE = " +
                        std::to_string(traces) + "\n";
        for (int k = 0; k < traces; ++k)
            t += "TRACE_" + std::to_string(k) + " = 0, SE, " + width + ", 0.5, 10, 0, a, b, TOP\n";
        return t;
    };
    const std::string plain = "FREQUENCY BEGIN=1E6 END=1E10 POINTS=5\n";
    const std::string one = "SIGNAL a X1=100 Z1=200 X2=200 Z2=210 SIGMA=5.8E7\n";
    std::string many;
    for (int k = 0; k < 10000; ++k)
        many += "SIGNAL s" + std::to_string(k) + " X1=" + std::to_string(20 * k) + " Z1=200 X2=" +
                std::to_string(20 * k + 10) + " Z2=210 SIGMA=5.8E7\n";
    return {
        {"wide.txt", line("SIGNAL a X1=0 Z1=200 X2=1e12 Z2=210 SIGMA=5.8E7\n", plain)},
        {"far.txt", line("SIGNAL a X1=1e12 Z1=200 X2=1000000000100 Z2=210 SIGMA=5.8E7\n", plain)},
        {"many.txt", line(many, plain)},
        {"bus.fsv", stackup(10000, "5")},
        {"nan.fsv", stackup(1, "nan")},
        {"begin.txt", line(one, "FREQUENCY BEGIN=-1E6 END=1E10 POINTS=5\n")},
        {"points.txt", line(one, "FREQUENCY BEGIN=1E6 END=1E10 POINTS=0\n")},
        // 0.2 um of er 3.3 under a trace, a back plane alone
        {"coating.txt", "LINEARUNITS UM\nNAME COAT\nSTACK\nILD3 H=35 E=1 TAND=0\nILD2 H=0.2 E=3.3 TAND=0.02\n"
                        "ILD1 H=100 E=4.3 TAND=0.02\nBACKPLANE H=18 SIGMA=5.8E7\nCONDUCTORS\n"
                        "SIGNAL a X1=0 Z1=100.2 X2=100 Z2=135.2 SIGMA=5.8E7\nANALYSIS\n" + plain + "END\n"},
    };
}

// Seconds per refusal, and "peak MB", the peak resident memory of a child process that refuses
// the input once (from what it holds after the fork: the parent's pages it leaves untouched are
// not counted).
void BM_RefusedInput(benchmark::State& state)
{
    const TRefused input = refusedInputs().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(input.name);
    orvtest::TempDir dir;
    const std::string path = dir.Write(input.name, orvbench::stamped(input.text));
    QuietStdout quiet;
    int solved = 0;
    for (auto _ : state) {
        char* model = fsvrSolveFile(path.c_str(), "TAB", nullptr, 0);
        solved += model != nullptr;
        std::free(model);
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // the peak starts at the memory the child holds, not at the parent's peak
        const int refs = open("/proc/self/clear_refs", O_WRONLY);
        if (refs >= 0) {
            (void)!write(refs, "5", 1);
            close(refs);
        }
        char* model = fsvrSolveFile(path.c_str(), "TAB", nullptr, 0);
        _exit(model == nullptr ? 0 : 1);
    }
    int status = 0;
    rusage used{};
    if (child < 0 || wait4(child, &status, 0, &used) != child) {
        state.SkipWithError("no child process to measure");
        return;
    }
    if (solved || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the input was solved");
    state.counters["peak MB"] = used.ru_maxrss / 1024.0;
}

void BM_StriplineTwoLines(benchmark::State& state) { solveCold(state, "strip.txt", orvbench::kStripline); }
void BM_ThinMicrostrip(benchmark::State& state) { solveCold(state, "ms.txt", kThinMicrostrip); }
void BM_TraceTable(benchmark::State& state)
{
    solveCold(state, "trace.txt", trace(static_cast<int>(state.range(0))));
}
void BM_StackupTenTraces(benchmark::State& state) { solveCold(state, "bus.fsv", tenTraceStackup()); }

}  // namespace

BENCHMARK(BM_StriplineTwoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackupTenTraces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceTable)->Arg(1)->Arg(2)->Arg(35)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinMicrostrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedInput)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The pattern voltage source over 10^4 to 10^6 bits: time per bit of a transient run in the real
// simulator (libngspice with the deliverable registered by "codemodel"), which must not grow with
// the pattern's length, and of the waveform's evaluation alone.

#include "cmlib/devices/vptn/vpsPattern.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <ngspice/sharedspice.h>

#include <string>
#include <vector>

namespace {

typedef int (*InitFn)(SendChar*, SendStat*, ControlledExit*, SendData*, SendInitData*,
                      BGThreadRunning*, void*);
typedef int (*CommandFn)(char*);
typedef int (*CircFn)(char**);
typedef pvector_info (*VecInfoFn)(char*);

int quiet(char*, int, void*) { return 0; }
int stay(int status, NG_BOOL, NG_BOOL, int, void*) { return status; }

struct TSimulator {
    void* lib = dlopen("libngspice.so.0", RTLD_NOW | RTLD_LOCAL);
    CommandFn command = nullptr;
    CircFn circ = nullptr;
    VecInfoFn vec = nullptr;

    TSimulator()
    {
        if (!lib)
            return;
        auto init = reinterpret_cast<InitFn>(dlsym(lib, "ngSpice_Init"));
        command = reinterpret_cast<CommandFn>(dlsym(lib, "ngSpice_Command"));
        circ = reinterpret_cast<CircFn>(dlsym(lib, "ngSpice_Circ"));
        vec = reinterpret_cast<VecInfoFn>(dlsym(lib, "ngGet_Vec_Info"));
        init(quiet, nullptr, stay, nullptr, nullptr, nullptr, nullptr);
        Send(std::string("codemodel ") + ORV_LIBRARY_PATH);
    }
    bool Send(std::string c) { return command(&c[0]) == 0; }
    // Runs the deck; the number of time points of v(out), 0 on failure.
    int Run(std::vector<std::string> lines)
    {
        std::vector<char*> argv;
        for (std::string& l : lines)
            argv.push_back(&l[0]);
        argv.push_back(nullptr);
        if (circ(argv.data()) != 0 || !Send("run"))
            return 0;
        std::string name = "out";
        pvector_info v = vec(&name[0]);
        int points = v ? v->v_length : 0;
        Send("remcirc");
        Send("destroy all");
        return points;
    }
};

TSimulator& simulator()
{
    static TSimulator* s = new TSimulator;
    return *s;
}

void BM_VptnTransient(benchmark::State& state)
{
    TSimulator& sim = simulator();
    if (!sim.lib) {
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
        points = sim.Run(deck);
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

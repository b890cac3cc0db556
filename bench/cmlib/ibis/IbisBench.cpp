// The IBIS buffer device: a transient run of a driver into a 50 ohm line for 10,000 bit times in
// the ngspice program, and the time of one simulator call of the device (a call record of its
// own, so the simulator's own work is not counted).

#include "cmlib/core/cmReport.h"
#include "tests/cmlib/devices/ibis/IbisCallRecord.h"
#include "tests/cmlib/devices/ibis/IbisFixtures.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int kBits = 10000;
const double kBit = 1e-9;

// The driver sends 1010... at 1 Gb/s into a lossless 50 ohm line of 1.5 bit times, matched.
std::string deck()
{
    return "ibis driver into a line\n"
           "vin in 0 pulse(0 1 0.5n 20p 20p 0.98n 2n)\nven en 0 1\n"
           "a1 in drv en ctr npu npd npc ngc drv npu drv npd drv npc drv ngc buf\n"
           ".model buf ibis(file=\"lin50.ibs\" model=\"lin50\")\n"
           "t1 drv 0 far 0 z0=50 td=1.5n\nrload far 0 50\n"
           ".tran 10p " + std::to_string(kBits * kBit) + "\n"
           ".meas tran high max v(far) from=100n\n.meas tran low min v(far) from=100n\n.end\n";
}

// ngspice -b on the deck, with this library's code models from the .spiceinit.
std::string runNgspice(const std::string& deckPath)
{
    const std::string log = deckPath + ".log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::string prog = "/usr/bin/ngspice", batch = "-b", d = deckPath;
    char* argv[] = {&prog[0], &batch[0], &d[0], nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return orvtest::ReadFile(log);
}

double measured(const std::string& out, const std::string& name)
{
    const size_t at = out.find("\n" + name + " ");
    const size_t eq = at == std::string::npos ? at : out.find('=', at);
    return eq == std::string::npos ? std::nan("") : std::atof(out.c_str() + eq + 1);
}

void BM_IbisDriverIntoLine(benchmark::State& state)
{
    ibisfix::TWorkDir dir;
    dir.Write("lin50.ibs", ibisfix::Linear());
    dir.Write(".spiceinit", std::string("codemodel ") + ORV_LIBRARY_PATH + "\n");
    const std::string path = dir.Write("line.cir", deck());
    std::string out;
    for (auto _ : state)
        out = runNgspice(path);
    const double high = measured(out, "high"), low = measured(out, "low");
    if (!(std::fabs(high - 1.65) < 0.01 && std::fabs(low) < 0.01))
        state.SkipWithError(("far-end levels wrong: " + out.substr(0, 2000)).c_str());
    state.counters["high"] = high;
    state.counters["low"] = low;
    state.counters["bits/s"] = benchmark::Counter(kBits, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IbisDriverIntoLine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_IbisDeviceCall(benchmark::State& state)
{
    ibisfix::TWorkDir dir;
    dir.Write("lin50.ibs", ibisfix::Linear());
    ORV::cmSetReportQuiet(true);
    ibisfix::TInstance a("lin50.ibs", "LIN50");
    a.Init();
    a.Load(MIF_DC, true, 0.0, 0.0, 0.0, 0.0, 0.0);
    const double h = 10e-12;
    double t = 0.0, t1 = 0.0, t2 = 0.0;
    long calls = 0;
    for (auto _ : state) {
        // Bits of 1 ns, three iterations per point, the pin following the transition.
        t += h;
        const double inp = std::fmod(t, 2e-9) < 1e-9 ? 1.0 : 0.0;
        const double out = a.Buffer()->trialState == ORV::IBIS_LOW ? 0.0 : 1.65;
        a.Load(MIF_TRAN, calls % 3 == 0, t, t1, t2, inp, out);
        if (++calls % 3 == 0) {
            t2 = t1;
            t1 = t;
        } else {
            t -= h;
        }
    }
    a.Destroy();
    ORV::cmSetReportQuiet(false);
}
BENCHMARK(BM_IbisDeviceCall);

} // namespace

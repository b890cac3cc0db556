// SPICE stage on the embedded simulator: time per block, resident memory over 200 blocks (the
// process must not grow from block to block), and the cost of a deck that ends the simulator
// (which is then loaded afresh for the next deck).

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

long residentKb()
{
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct TSoak {
    std::string dir;
    ORV::TAMIParam tree;
    std::unique_ptr<ORV::TAMIModel> model;

    // The gain sub-circuit, or one without its ".ends" (the simulator exits reading it).
    explicit TSoak(bool ending = false)
    {
        char templ[] = "/tmp/orv_cmbench_XXXXXX";
        if (!mkdtemp(templ))
            std::abort();
        dir = std::string(templ) + "/";
        std::ofstream(dir + "gain.sp") << ".subckt GAIN2 inp inn outp outn GAIN=1\n"
                                          "E1 outp outn inp inn {GAIN}\n"
                                       << (ending ? "" : ".ends\n");
        tree.Parse("(m (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + dir +
                   "gain.sp\")(SPC_SUB_NAME GAIN2)(SPC_PARM_VAL GAIN=2))");
        model.reset(ORV::TAMIModel::BuildModel(tree, "m", 1e-11, 1e-10));
    }
    ~TSoak()
    {
        model.reset();
        std::remove((dir + "gain.sp").c_str());
        rmdir(dir.c_str());
    }
    bool block(std::vector<double>& x) { return model->ProcessAll(x.data(), int(x.size()), nullptr); }
};

std::vector<double> input(size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(0.01 * double(i));
    return x;
}

void BM_SpiceBlock(benchmark::State& state)
{
    TSoak soak;
    const std::vector<double> in = input(size_t(state.range(0)));
    for (auto _ : state) {
        std::vector<double> x = in;
        if (!soak.block(x))
            state.SkipWithError("SPICE stage failed");
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SpiceBlock)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

// 200 blocks per iteration; the growth of resident memory between block 20 and block 200.
void BM_SpiceMemory200Blocks(benchmark::State& state)
{
    TSoak soak;
    const std::vector<double> in = input(1024);
    long at20 = 0, at200 = 0;
    for (auto _ : state) {
        for (int b = 1; b <= 200; ++b) {
            std::vector<double> x = in;
            if (!soak.block(x)) {
                state.SkipWithError("SPICE stage failed");
                return;
            }
            if (b == 20)
                at20 = residentKb();
        }
        at200 = residentKb();
    }
    state.counters["rss_kb_block20"] = double(at20);
    state.counters["rss_kb_block200"] = double(at200);
    state.counters["growth_kb_per_block"] = double(at200 - at20) / 180.0;
}
BENCHMARK(BM_SpiceMemory200Blocks)->Iterations(1)->Unit(benchmark::kMillisecond);

// One deck that ends the simulator and one good deck per iteration; resident memory growth per
// exit (each exited simulator's heap stays with the process).
void BM_SpiceExitAndReload(benchmark::State& state)
{
    TSoak good, ending(true);
    const std::vector<double> in = input(256);
    long before = 0;
    int64_t n = 0;
    for (auto _ : state) {
        std::vector<double> x = in, y = in;
        if (ending.block(x) || !good.block(y)) {
            state.SkipWithError("the exiting deck ran or the good deck failed");
            return;
        }
        if (++n == 5)
            before = residentKb();
    }
    if (n > 5)
        state.counters["growth_kb_per_exit"] = double(residentKb() - before) / double(n - 5);
}
BENCHMARK(BM_SpiceExitAndReload)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

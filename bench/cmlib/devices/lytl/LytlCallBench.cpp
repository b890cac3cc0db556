// One simulator call of lytl1 and of a coupled lytl10 with call records of their own (the
// simulator's own work is not counted), and the two fits of a line's transient set-up.

#include "bench/cmlib/LineBenchCalls.h"
#include "bench/cmlib/LineBenchTable.h"
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/devices/lytl/lytlSamples.h"
#include "cmlib/fit/diffModel.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"
#include "common/TempDir.h"
#include "tests/cmlib/lines/LineCallRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// Per 1 ps time point a first call and two Newton iterations, over the ports of a 1 m line driven
// at its near ends.
void BM_LytlDeviceCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    orvtest::TempDir dir;
    const std::string file = dir.Path() + "/bus.lcf";
    orvtest::WriteFile(file, linebench::Table(n, true, 0.1));
    ORV::cmSetReportQuiet(true);
    linefix::TLineCall call("lytl", n, file, "bus", 1.0);
    call.Init();
    call.Load(MIF_DC, true);
    linebench::DriveCalls(state, call, n);
    if (ORV::cmFatalPending())
        state.SkipWithError(ORV::cmLastReport());
    auto* line = static_cast<ORV::LossyLine*>(call.Record());
    state.counters["history"] = double(ORV::cmWaveHistoryCount(&line->history));
    call.Destroy();
    ORV::cmSetReportQuiet(false);
}
BENCHMARK(BM_LytlDeviceCall)->Arg(1)->Arg(10);

// The two fits (characteristic admittance and propagation) of a line's table, its samples and
// their decompositions included: what a transient set-up costs when no fit of the same table
// and length is kept.
void BM_LytlFits(benchmark::State& state)
{
    const int n = int(state.range(0));
    ORV::cmEnsureContext();
    const std::string text = linebench::Table(n, true, 0.1);
    ORV::cmPool* pool = nullptr;
    ORV::cmPoolCreate(4096, &pool);
    ORV::lcfModel* head = nullptr;
    ORV::lcfParseText(text.data(), text.size(), &pool, &head);
    double poles[2] = {0.0, 0.0}, correlation[2] = {0.0, 0.0};
    for (auto _ : state) {
        ORV::RlgcSampleSet* set = ORV::lytlSampleSetCreate(head, 100.0);
        ORV::RlgcSample* hf = ORV::lytlSample(set, 1e11, 0);
        ORV::lytlModalReal(set, hf->C, hf->L, set->out, 100.0, ORV::LYTL_REAL_DELAY, set);
        ORV::lytlSampleRelease(set, hf);
        ORV::DiffModel* yc = nullptr;
        ORV::DiffModel* hd = nullptr;
        ORV::diffModelFit(ORV::lytlAdmittanceSampler, set, 1e9, 1e9, n, 0.9999, &yc);
        ORV::diffModelFit(ORV::lytlPropagationSampler, set, 1e9, 1e9, n, 0.9999, &hd);
        poles[0] = yc->order;
        poles[1] = hd->order;
        correlation[0] = yc->correlation;
        correlation[1] = hd->correlation;
        ORV::diffModelFree(&yc);
        ORV::diffModelFree(&hd);
        ORV::lytlSampleSetRelease(&set);
    }
    ORV::cmPoolFree(pool);
    state.counters["yc_poles"] = poles[0];
    state.counters["hd_poles"] = poles[1];
    state.counters["yc_corr"] = correlation[0];
    state.counters["hd_corr"] = correlation[1];
}
BENCHMARK(BM_LytlFits)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace

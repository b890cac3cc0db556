// One simulator call of lltl1 and of a coupled lltl10, with call records of their own (the
// simulator's own work is not counted).

#include "bench/cmlib/LineBenchTable.h"
#include "cmlib/core/cmReport.h"
#include "common/TempDir.h"
#include "tests/cmlib/devices/lltl/LltlCallRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// One call of the code-model function as the simulator makes it: per 1 ps time point a first
// call and two Newton iterations, over the ports of a line that is driven at its near ends.
void BM_LltlDeviceCall(benchmark::State& state)
{
    const int n = int(state.range(0));
    orvtest::TempDir dir;
    const std::string file = dir.Path() + "/bus.lcf";
    orvtest::WriteFile(file, linebench::Table(n, true));
    ORV::cmSetReportQuiet(true);
    lltlfix::TLineCall call(n, file, "bus", 0.1);
    call.Init();
    call.Load(MIF_DC, true);
    const ORV::cmLineLayout* p = ORV::cmLineLayoutOf(n);
    double t = 0.0, t1 = 0.0, t2 = 0.0;
    long calls = 0;
    for (auto _ : state) {
        const bool first = calls % 3 == 0;
        if (first) {
            t2 = t1;
            t1 = t;
            t += 1e-12;
        }
        const double v = 0.5 * std::sin(t * 2e9) + (first ? 0.0 : 1e-4 * double(calls % 3));
        for (int i = 0; i < n; ++i)
            call.SetInput(p->nearRef[i], v * (1.0 - 0.05 * i));
        call.Load(MIF_TRAN, first, t, t1, t2);
        benchmark::DoNotOptimize(call.Output(p->nearRef[0]));
        ++calls;
    }
    if (ORV::cmFatalPending())
        state.SkipWithError(ORV::cmLastReport());
    state.counters["history"] = double(ORV::cmWaveHistoryCount(&call.Line()->history));
    ORV::cmSetReportQuiet(false);
}
BENCHMARK(BM_LltlDeviceCall)->Arg(1)->Arg(10);

} // namespace

// One simulator call of lltl1 and of a coupled lltl10, with call records of their own (the
// simulator's own work is not counted).

#include "bench/cmlib/LineBenchCalls.h"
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
    linebench::DriveCalls(state, call, n);
    if (ORV::cmFatalPending())
        state.SkipWithError(ORV::cmLastReport());
    state.counters["history"] = double(ORV::cmWaveHistoryCount(&call.Line()->history));
    ORV::cmSetReportQuiet(false);
}
BENCHMARK(BM_LltlDeviceCall)->Arg(1)->Arg(10);

} // namespace

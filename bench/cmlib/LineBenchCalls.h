// The device calls of the line benchmarks, as the simulator makes them, over a call record of
// their own (the simulator's own work is not counted).
#pragma once

#include "cmlib/lines/cmLinePorts.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace linebench {

// The calls of 1 ps time points as the simulator makes them: a first call and two Newton
// iterations per point, the near ends of the n lines driven by a sine.
template <class TCall>
void DriveCalls(benchmark::State& state, TCall& call, int n)
{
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
}

} // namespace linebench

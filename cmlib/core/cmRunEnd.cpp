#include "cmlib/core/cmRunEnd.h"

namespace ORV {

namespace {

// Plain data: nothing here is destroyed at process exit.
constexpr int kMaxSteps = 8;
cmRunEndStep gSteps[kMaxSteps] = {};
int gStepCount = 0;

} // namespace

void cmAtRunEnd(cmRunEndStep step)
{
    if (!step)
        return;
    for (int i = 0; i < gStepCount; ++i)
        if (gSteps[i] == step)
            return;
    if (gStepCount < kMaxSteps)
        gSteps[gStepCount++] = step;
}

void cmRunEnded(cmPlotWriter writePlots, bool completed)
{
    for (int i = 0; i < gStepCount; ++i)
        gSteps[i](writePlots, completed);
}

} // namespace ORV

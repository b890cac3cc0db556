#include "cmlib/core/cmRunEnd.h"

#include "cmlib/core/cmProcessRecord.h"

namespace ORV {

// The steps are the process's: a copy of the library runs the devices of whichever copy the
// simulator holds. A copy whose devices add steps stays loaded: the simulator holds it.
void cmAtRunEnd(cmRunEndStep step)
{
    cmProcessRecord& shared = cmShared();
    constexpr int kMaxSteps = int(sizeof shared.runEnd / sizeof shared.runEnd[0]);
    if (!step)
        return;
    for (int i = 0; i < shared.runEndSteps; ++i)
        if (shared.runEnd[i] == step)
            return;
    if (shared.runEndSteps < kMaxSteps)
        shared.runEnd[shared.runEndSteps++] = step;
}

void cmRunEnded(cmPlotWriter writePlots, bool completed)
{
    cmProcessRecord& shared = cmShared();
    for (int i = 0; i < shared.runEndSteps; ++i)
        shared.runEnd[i](writePlots, completed);
}

} // namespace ORV

#include "ami/model/LastInstanceHooks.h"

#include "foundation/fft/FftwPlans.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ORV {

namespace {

std::vector<TLastInstanceHook>& Hooks()
{
    static std::vector<TLastInstanceHook> hooks;
    return hooks;
}

// Guards the count and the hooks; the hooks run under it, so no instance opens meanwhile.
std::mutex gCountLock;
int gOpenCount = 0;

}  // namespace

bool gAddLastInstanceHook(TLastInstanceHook hook)
{
    std::lock_guard<std::mutex> lock(gCountLock);
    std::vector<TLastInstanceHook>& hooks = Hooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
    return true;
}

void gInstanceOpened()
{
    std::lock_guard<std::mutex> lock(gCountLock);
    ++gOpenCount;
    gFftwPlansHold();  // an open instance is a user of the transforms' plans
}

void gInstanceClosed()
{
    std::lock_guard<std::mutex> lock(gCountLock);
    int& count = gOpenCount;
    if (count > 0) {
        --count;
        gFftwPlansDrop();
    }
    if (count == 0)
        for (TLastInstanceHook hook : Hooks())
            hook();
}

int gOpenInstanceCount()
{
    std::lock_guard<std::mutex> lock(gCountLock);
    return gOpenCount;
}

}  // namespace ORV

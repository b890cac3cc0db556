#include "ami/model/LastInstanceHooks.h"

#include <algorithm>
#include <vector>

namespace ORV {

namespace {

std::vector<TLastInstanceHook>& Hooks()
{
    static std::vector<TLastInstanceHook> hooks;
    return hooks;
}

int& OpenCount()
{
    static int count = 0;
    return count;
}

}  // namespace

bool gAddLastInstanceHook(TLastInstanceHook hook)
{
    std::vector<TLastInstanceHook>& hooks = Hooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
    return true;
}

void gInstanceOpened()
{
    ++OpenCount();
}

void gInstanceClosed()
{
    int& count = OpenCount();
    if (count > 0)
        --count;
    if (count == 0)
        for (TLastInstanceHook hook : Hooks())
            hook();
}

int gOpenInstanceCount()
{
    return OpenCount();
}

}  // namespace ORV

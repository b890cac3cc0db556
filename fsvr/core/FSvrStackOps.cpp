/*
 * Deep-copies and releases a dielectric stack, so that a copy shares no memory with its source and
 * either may be released first. A copy is delivered complete or, when memory runs out, released
 * and returned as null.
 */
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrRecordOps.h"

namespace ORV {

namespace {

// An absent plane is a success with a null copy; false means only that memory ran out.
bool copyPlane(const FSvrPlane* src, FSvrPlane** dst)
{
    *dst = nullptr;
    if (!src) return true;
    *dst = static_cast<FSvrPlane*>(std::malloc(sizeof(FSvrPlane)));
    if (!*dst) return false;
    **dst = *src;
    return true;
}

}  // namespace

FSvrStack* fsvrCopyStack(const FSvrStack* stack)
{
    if (!stack) return nullptr;
    auto* copy = static_cast<FSvrStack*>(std::calloc(1, sizeof(FSvrStack)));
    if (!copy) return nullptr;
    copy->length = stack->length;
    // The chain stops at the first failure; pointers not reached are null from calloc, which
    // fsvrFreeStack accepts.
    bool ok = copyPlane(stack->top, &copy->top) && copyPlane(stack->substrate, &copy->substrate) &&
              copyPlane(stack->back, &copy->back);
    if (ok && stack->layerCount > 0 && stack->layers) {
        const auto n = static_cast<std::size_t>(stack->layerCount);
        copy->layers = static_cast<FSvrLayer*>(std::malloc(n * sizeof(FSvrLayer)));
        if (copy->layers) {
            std::memcpy(copy->layers, stack->layers, n * sizeof(FSvrLayer));
            // Set only once the array exists, so a source with a count but null layers yields a
            // count of 0.
            copy->layerCount = stack->layerCount;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        fsvrFreeStack(copy);
        return nullptr;
    }
    return copy;
}

void fsvrFreeStack(FSvrStack* stack)
{
    if (!stack) return;
    std::free(stack->top);
    std::free(stack->substrate);
    std::free(stack->back);
    std::free(stack->layers);
    std::free(stack);
}

}  // namespace ORV

/*
 * Keeps one creator pointer for the whole process: the last one set replaces any earlier one, and
 * null means that none is registered.
 */
#include "ami/model/TProxyFactory.h"

namespace ORV {

namespace {

TProxyCreator& CreatorSlot()
{
    static TProxyCreator creator = nullptr;
    return creator;
}

}  // namespace

void gSetProxyCreator(TProxyCreator creator)
{
    CreatorSlot() = creator;
}

TProxyCreator gProxyCreator()
{
    return CreatorSlot();
}

}  // namespace ORV

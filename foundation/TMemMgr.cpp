/*
 * Routes allocation to a given manager or to the global heap, with AllocFrom shared by the object
 * and array forms. Its out-of-memory exception is thrown as a pointer, so handlers must catch
 * ORV::TException*.
 */
#include "foundation/TMemMgr.h"

#include <new>

#include "foundation/TException.h"

namespace {

[[noreturn]] void OutOfMemory()
{
    ORV::TException* e = new ORV::TException("TMemMgr::new: Out of memory.", "N/A", -1);
    e->SetLocation("TMemMgr", 52);
    throw e;
}

void* AllocFrom(ORV::TMemMgr* mgr, std::size_t size)
{
    if (size == 0)
        size = 1;
    void* p = mgr->Alloc(size);
    if (p)
        return p;
    // The new-handler is called once; a handler that returns does not make the form return null.
    if (std::new_handler handler = std::get_new_handler())
        handler();
    OutOfMemory();
}

}  // namespace

void* operator new(std::size_t size, ORV::TMemMgr* mgr)
{
    // On this path failure surfaces as std::bad_alloc from the global operator, not as a
    // TException.
    if (!mgr)
        return ::operator new(size == 0 ? 1 : size);
    return AllocFrom(mgr, size);
}

void* operator new[](std::size_t size, ORV::TMemMgr* mgr)
{
    if (!mgr)
        return ::operator new[](size == 0 ? 1 : size);
    return AllocFrom(mgr, size);
}

void operator delete(void* ptr, ORV::TMemMgr* mgr) noexcept
{
    // A manager's block is left alone, since TMemMgr declares no named release call.
    if (!mgr)
        ::operator delete(ptr);
}

void operator delete[](void* ptr, ORV::TMemMgr* mgr) noexcept
{
    if (!mgr)
        ::operator delete[](ptr);
}

// Allocator interface and the allocation forms that take one (null: the global heap).
#pragma once

#include <cstddef>

namespace ORV {

class TMemMgr {
public:
    virtual ~TMemMgr() = default;
    // A block of at least size bytes, or null.
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
};

}  // namespace ORV

// Object form: null manager -> global heap (size 0 counts as 1). With a manager: its Alloc; when
// that fails the installed new-handler is called once, and then (handler or not) a heap
// ORV::TException "TMemMgr::new: Out of memory." is thrown: this form never returns null.
void* operator new(std::size_t size, ORV::TMemMgr* mgr);
// Array form: the same rules.
void* operator new[](std::size_t size, ORV::TMemMgr* mgr);
// Partners used when a constructor fails: release to the global heap for a null manager, else nothing.
void operator delete(void* ptr, ORV::TMemMgr* mgr) noexcept;
void operator delete[](void* ptr, ORV::TMemMgr* mgr) noexcept;

/*
 * Hands out zeroed memory from a doubly linked chain of blocks, each with its own buffer and bump
 * pointer. The caller's cell names the block to try first; an allocation searches from there
 * towards newer blocks, appends one when none has room, and leaves the cell on the block it used.
 * Freeing and summing walk back to the oldest block first, so they accept any block of the chain.
 */
#include "cmlib/util/cmPool.h"

#include "cmlib/core/cmReport.h"

#include <cstdlib>

namespace ORV {

namespace {

cmPool* newBlock(size_t size)
{
    auto* b = static_cast<cmPool*>(std::calloc(1, sizeof(cmPool)));
    if (!b)
        return nullptr;
    b->mem = static_cast<char*>(std::calloc(1, size ? size : 1));
    if (!b->mem) {
        std::free(b);
        return nullptr;
    }
    b->size = size;
    b->next = b->mem;
    return b;
}

// The strict comparison keeps at least one byte unused: an empty 64-byte block refuses 64 bytes.
bool fits(const cmPool* b, size_t n) { return b->used + n < b->size; }

} // namespace

int cmPoolCreate(size_t blockSize, cmPool** cell)
{
    if (!cell)
        return 1;
    *cell = newBlock(blockSize);
    if (!*cell) {
        cmReport(nullptr, CM_FATAL, 2, nullptr, "memory pool");
        return 1;
    }
    return 0;
}

int cmPoolAlloc(size_t n, cmPool** cell, void** out)
{
    const int rc = cmPoolTryAlloc(n, cell, out);
    if (rc == 2)
        cmReport(nullptr, CM_FATAL, 2, nullptr, "memory pool");
    return rc != 0;
}

int cmPoolTryAlloc(size_t n, cmPool** cell, void** out)
{
    if (out)
        *out = nullptr;
    if (!cell || !*cell || !out)
        return 1;
    // This limit also keeps the rounding to 8 and the doubling below from overflowing.
    if (n > (size_t(-1) >> 2))
        return 1;
    n = (n + 7) & ~size_t(7);
    cmPool* b = *cell;
    if (!fits(b, n)) {
        b = b->newer;
        while (b && !fits(b, n))
            b = b->newer;
    }
    if (!b) {
        cmPool* newest = *cell;
        while (newest->newer)
            newest = newest->newer;
        // A request too big for the usual size gets twice its own: 64 bytes after a 64-byte block
        // make one of 128.
        b = newBlock(n < newest->size ? newest->size : 2 * n);
        if (!b)
            return 2;
        b->older = newest;
        newest->newer = b;
    }
    *out = b->next;
    b->used += n;
    b->next += n;
    *cell = b;
    return 0;
}

void cmPoolFree(cmPool* block)
{
    if (!block)
        return;
    while (block->older)
        block = block->older;
    while (block) {
        cmPool* newer = block->newer;
        std::free(block->mem);
        std::free(block);
        block = newer;
    }
}

size_t cmPoolTotalSize(const cmPool* block)
{
    if (!block)
        return 0;
    while (block->older)
        block = block->older;
    size_t total = 0;
    for (; block; block = block->newer)
        total += block->size;
    return total;
}

} // namespace ORV

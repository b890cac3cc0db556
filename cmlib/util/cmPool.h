// Memory pool of the code-model library: zeroed memory handed out by bumping a pointer in large
// blocks, all freed at once. The pool is held through a cell pointing to the block of the last
// allocation.
#pragma once

#include <cstddef>

namespace ORV {

struct cmPool {
    size_t size;     // block size in bytes
    size_t used;     // bytes handed out
    char* mem;       // zeroed block memory
    char* next;      // next free byte
    cmPool* newer;
    cmPool* older;
};

// Makes a pool of one block of blockSize bytes in the cell. 0 on success; on memory failure
// reports "memory pool" at severity F.
int cmPoolCreate(size_t blockSize, cmPool** cell);
// n bytes rounded up to a multiple of 8, zeroed, in *out. 0 on success, else *out is null.
int cmPoolAlloc(size_t n, cmPool** cell, void** out);
// As cmPoolAlloc without the report, for a caller that reports the failure itself: 0 on success,
// 2 when no block could be had, 1 for a request it refuses (no pool, a size out of range).
int cmPoolTryAlloc(size_t n, cmPool** cell, void** out);
// Frees every block of the pool the given block belongs to.
void cmPoolFree(cmPool* block);
// Sum of the block sizes.
size_t cmPoolTotalSize(const cmPool* block);

} // namespace ORV

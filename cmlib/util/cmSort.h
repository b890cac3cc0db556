// In-place quicksort of fixed-size elements (first element as pivot; not stable).
#pragma once

#include <cstddef>

namespace ORV {

// compare(a, b) > 0 when a sorts after b.
void cmSort(void* elements, size_t count, size_t size, int (*compare)(const void*, const void*));

} // namespace ORV

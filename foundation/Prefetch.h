// Asks the cache for samples a pass will read soon (a hint: nothing is read or changed).
#pragma once

#include <cstddef>

namespace ORV {

inline void gPrefetch(const double* x, std::size_t n)
{
    const std::size_t perLine = 64 / sizeof(double);
    for (std::size_t i = 0; i < n; i += perLine)
        __builtin_prefetch(x + i);
}

}  // namespace ORV

/*
 * Orders two texts at their first differing byte.
 */
#include "cmlib/util/cmCompareText.h"

namespace ORV {

int cmCompareText(const void* p, const void* q)
{
    auto* a = reinterpret_cast<const unsigned char*>(*static_cast<const char* const*>(p));
    auto* b = reinterpret_cast<const unsigned char*>(*static_cast<const char* const*>(q));
    for (;; ++a, ++b) {
        // The terminator is the smallest byte, so "ab" sorts before "abc".
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

} // namespace ORV

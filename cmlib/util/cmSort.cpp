#include "cmlib/util/cmSort.h"

#include <utility>

namespace ORV {

namespace {

void swapBytes(char* a, char* b, size_t size)
{
    if (a == b)
        return;
    for (size_t i = 0; i < size; ++i)
        std::swap(a[i], b[i]);
}

} // namespace

void cmSort(void* elements, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    if (!elements || !compare || size == 0)
        return;
    char* base = static_cast<char*>(elements);
    while (count >= 2) {
        // Elements that do not sort after the pivot move to the front, in order.
        size_t last = 0;
        for (size_t i = 1; i < count; ++i) {
            if (compare(base + i * size, base) <= 0) {
                ++last;
                swapBytes(base + last * size, base + i * size, size);
            }
        }
        swapBytes(base, base + last * size, size);
        // Recurse into the smaller side to bound the stack depth, loop over the other.
        size_t front = last, back = count - last - 1;
        if (front < back) {
            cmSort(base, front, size, compare);
            base += (last + 1) * size;
            count = back;
        } else {
            cmSort(base + (last + 1) * size, back, size, compare);
            count = front;
        }
    }
}

} // namespace ORV

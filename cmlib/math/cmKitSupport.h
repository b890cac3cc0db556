// Helpers shared by the real and complex matrix kits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace ORV {

// Zeroed heap storage of count elements of size bytes (at least one element). On exhaustion the
// failure is reported fatal ("Memory allocation error for matrix") and the result is null.
void* cmKitCalloc(size_t count, size_t size);

template <typename T>
inline void cmKitSwap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// Exchanges the contents of two rows of n elements.
template <typename T>
inline void cmKitSwapRows(T* a, T* b, int n)
{
    for (int k = 0; k < n; ++k)
        cmKitSwap(a[k], b[k]);
}

// Releases every row (setting it to null) and the row-pointer array of a heap row matrix, and
// sets *m to null.
template <typename T>
void cmKitFreeRows(int rows, T*** m)
{
    if (!m || !*m)
        return;
    for (int i = 0; i < rows; ++i) {
        std::free((*m)[i]);
        (*m)[i] = nullptr;
    }
    std::free(*m);
    *m = nullptr;
}

// *out = zero-filled heap row matrix rows x cols (null, reported, when the heap is exhausted).
template <typename T>
void cmKitAllocRows(int rows, int cols, T*** out)
{
    *out = nullptr;
    size_t nr = rows > 0 ? size_t(rows) : 0;
    size_t nc = cols > 0 ? size_t(cols) : 0;
    auto** m = static_cast<T**>(cmKitCalloc(nr, sizeof(T*)));
    if (!m)
        return;
    for (size_t i = 0; i < nr; ++i) {
        m[i] = static_cast<T*>(cmKitCalloc(nc, sizeof(T)));
        if (!m[i]) {
            cmKitFreeRows(int(i), &m);
            return;
        }
    }
    *out = m;
}

// Overflow-safe hypotenuse: the larger magnitude times sqrt(1 + ratio^2); 0 when both are 0.
inline double cmKitHypot(double a, double b)
{
    double x = std::fabs(a);
    double y = std::fabs(b);
    if (x > y) {
        double r = y / x;
        return x * std::sqrt(1.0 + r * r);
    }
    if (y == 0.0)
        return 0.0;
    double r = x / y;
    return y * std::sqrt(1.0 + r * r);
}

} // namespace ORV

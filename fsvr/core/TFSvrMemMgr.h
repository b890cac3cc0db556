// The field solver's allocator singleton and its reaction to exhausted memory. The solver's
// records are allocated zero-filled with std::calloc and released with std::free; an allocation
// that fails becomes the returned code FSvrCode::MEMORY, passed up to the entry.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace ORV {

// An object without data, made at load; it lives as long as this copy of the library.
class TFSvrMemMgr {
public:
    virtual ~TFSvrMemMgr();
};

// The singleton (made when the library is loaded).
TFSvrMemMgr* fsvrMemMgr();

// Prints "\nERROR: ORV Solve API: Cannot allocate memory\n" through fsvrMessage and returns
// FSvrCode::MEMORY for the caller to pass up; it never ends the process.
int32_t fsvrAllocFailure();

// A zero-filled dense matrix record {rows, cols, elem} of T elements; null when rows or cols < 1,
// or (after fsvrAllocFailure) when memory runs out. Released with fsvrFreeDense.
template <class Mat, class T>
Mat* fsvrNewDense(int32_t rows, int32_t cols)
{
    if (rows < 1 || cols < 1) return nullptr;
    auto* m = static_cast<Mat*>(std::calloc(1, sizeof(Mat)));
    if (m) {
        m->elem = static_cast<T*>(std::calloc(
            static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), sizeof(T)));
    }
    if (!m || !m->elem) {
        std::free(m);
        fsvrAllocFailure();
        return nullptr;
    }
    m->rows = rows;
    m->cols = cols;
    return m;
}

template <class Mat>
void fsvrFreeDense(Mat* m)
{
    if (!m) return;
    std::free(m->elem);
    std::free(m);
}

}  // namespace ORV

// x[i] += value over an array, with the widest vectors the machine runs (each sum rounds as the
// scalar one does).
#pragma once

#include <cstddef>

namespace ORV {

void gAddToEach(double* x, std::size_t n, double value);

}  // namespace ORV

// Pseudo-random bit sequences from a Fibonacci linear-feedback shift register.
#pragma once

#include <cstdint>
#include <vector>

namespace orvhost {

// PRBS of the given order (7, 9, 11, 15, 23 or 31; other orders give PRBS7), count bits, seeded
// with all ones. PRBS7 uses x^7 + x^6 + 1.
std::vector<int> GeneratePrbs(int order, std::size_t count);

}  // namespace orvhost

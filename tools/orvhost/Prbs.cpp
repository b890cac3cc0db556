/*
 * Runs a linear-feedback shift register from the all-ones state and collects each feedback bit as
 * it enters at the low end.
 */
#include "tools/orvhost/Prbs.h"

namespace orvhost {

std::vector<int> GeneratePrbs(int order, std::size_t count)
{
    // Feedback taps (x^order + x^tap + 1).
    int tap = 6;
    switch (order) {
    case 9: tap = 5; break;
    case 11: tap = 9; break;
    case 15: tap = 14; break;
    case 23: tap = 18; break;
    case 31: tap = 28; break;
    default: order = 7; tap = 6; break;
    }
    uint32_t state = (order == 31) ? 0x7fffffffu : ((1u << order) - 1u);
    std::vector<int> bits;
    bits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // For order 7 the state 0x7f gives 1 ^ 1 = 0 as the first bit and becomes 0x7e.
        const uint32_t bit = ((state >> (order - 1)) ^ (state >> (tap - 1))) & 1u;
        state = ((state << 1) | bit) & ((order == 31) ? 0x7fffffffu : ((1u << order) - 1u));
        bits.push_back(int(bit));
    }
    return bits;
}

}  // namespace orvhost

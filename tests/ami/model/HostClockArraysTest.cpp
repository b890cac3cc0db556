// The host's clock arrays of an instance's GetWave blocks: the bits each block starts + 1 on the
// grid of AMI_Init's bit time over its sample interval, counted on from block to block.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "ami/model/THostClockArrays.h"
#include "common/HostClockArray.h"

namespace {

using ORV::THostClockArrays;
using orvtest::HostBitsStarted;
using orvtest::TSamplesPerBit;

TEST(HostClockArrays, TheBitsEachBlockStartsPlusOne)
{
    const std::vector<int> blocks = {1, 32, 33, 100, 1, 1, 1000, 0, 4096, 7};
    for (const TSamplesPerBit r : {TSamplesPerBit{32, 1}, TSamplesPerBit{167, 5},
                                   TSamplesPerBit{161, 5}, TSamplesPerBit{1, 1}}) {
        SCOPED_TRACE(std::to_string(r.Value()) + " samples per bit");
        THostClockArrays arrays;
        arrays.Start(1e-11, r.Value() * 1e-11);
        int64_t before = 0;
        for (const int n : blocks) {
            EXPECT_EQ(arrays.Next(n), HostBitsStarted(before, n, r) + 1) << "block of " << n
                                                                         << " after " << before;
            before += n;
        }
    }
}

TEST(HostClockArrays, BoundedByTheBlockAndStartedAgainByInit)
{
    struct Case {
        const char* name;
        double dt, bitTime;
        int count;
        int entries;
    };
    const Case cases[] = {
        {"half a sample a bit: no more than a sample's entry each", 1e-11, 0.5e-11, 10, 11},
        {"no sample interval: no bit starts", 0.0, 1e-10, 64, 1},
        {"a negative bit time: no bit starts", 1e-11, -1e-10, 64, 1},
        {"an empty block", 1e-11, 1e-10, 0, 1},
        {"a negative size", 1e-11, 1e-10, -5, 1},
        {"the largest block", 1e-11, 1e-11, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THostClockArrays arrays;
        arrays.Start(c.dt, c.bitTime);
        EXPECT_EQ(arrays.Next(c.count), c.entries);
    }
    // A new Init lays the bits from its first block again: 10 samples a bit, 15 samples start
    // bits 0 and 1 and then 2 only; after Start again, 0 and 1.
    THostClockArrays arrays;
    arrays.Start(1e-11, 1e-10);
    EXPECT_EQ(arrays.Next(15), 3);
    EXPECT_EQ(arrays.Next(15), 2);
    arrays.Start(1e-11, 1e-10);
    EXPECT_EQ(arrays.Next(15), 3);
}

}  // namespace

// The proxy's clock array for a user library, over blocks of changing sizes: the host's entries
// in and out, every entry of the guard watched (also after a write into it, and where a larger
// block's clock times lay), and clock times beyond the host's entries told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ami/proxy/TUserClockArray.h"

namespace ORV {
namespace {

const int GUARD = TUserClockArray::GUARD;

TEST(UserClockArray, GuardIsWatchedWholeAtEveryBlockSize)
{
    struct TCase {
        int block;
        int hostEntries;
        long writeAt;  // an entry the user writes behind its array, or -1
    };
    // Sizes up and down (a smaller block's guard lying where a larger one's clock times were),
    // writes on the guard's first and last entries, and a block after each write.
    const TCase cases[] = {
        {8192, 83, -1},          {8192, 83, 8193},   {8192, 83, 8193 + GUARD - 1},
        {8192, 83, -1},          {64, 2, 65},        {64, 2, 65 + GUARD - 1},
        {64, 2, -1},             {0, 1, 1},          {0, 1, -1},
        {100000, 3126, 100001},  {100000, 3126, -1}, {7, 2, -1},
        {7, 2, 8},               {7, 8, -1},
    };
    TUserClockArray array;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.writeAt);
        std::vector<double> host(std::size_t(c.hostEntries), 5.0);
        double* clocks = array.Prepare(host.data(), c.block, c.hostEntries);
        ASSERT_EQ(array.Entries(), c.block + 1);
        const int given = std::min(c.hostEntries, c.block + 1);
        for (int k = 0; k < given; ++k)
            ASSERT_EQ(clocks[k], 5.0) << k;
        // Clock times in every entry of the array, as a library may write them.
        for (int k = 0; k < c.block + 1; ++k)
            clocks[k] = 1e-10 * k;
        if (c.writeAt >= 0)
            clocks[c.writeAt] = 0.0;
        EXPECT_EQ(array.GuardWritten(), c.writeAt);
        array.CopyBack(host.data(), c.hostEntries);
        for (int k = 0; k < given; ++k)
            EXPECT_EQ(host[std::size_t(k)], 1e-10 * k);
    }
}

TEST(UserClockArray, ClockTimesBeyondTheHostsEntriesAreToldApart)
{
    struct TCase {
        std::vector<double> written;  // from entry 0
        bool beyond;
    };
    // The host's array takes 3 entries of the 101.
    const TCase cases[] = {
        {{}, false},                              // nothing written: the host's entries stay
        {{1e-10, -1.0}, false},                   // ended by -1 inside the host's entries
        {{1e-10, 2e-10, 3e-10}, false},           // exactly the host's entries
        {{1e-10, 2e-10, 3e-10, -1.0}, false},     // and -1 behind them
        {{1e-10, 2e-10, 3e-10, 4e-10}, true},     // one more
        {{1e-10, 2e-10, 3e-10, 0.0}, true},       // a clock time of 0 is a clock time
        {{1e-10, 2e-10, 3e-10, std::nan("")}, true},
    };
    TUserClockArray array;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.written.size());
        std::vector<double> host(3, 7.0);
        double* clocks = array.Prepare(host.data(), 100, 3);
        for (std::size_t k = 0; k < c.written.size(); ++k)
            clocks[k] = c.written[k];
        EXPECT_EQ(array.GuardWritten(), -1);
        EXPECT_EQ(array.WroteBeyond(3), c.beyond);
    }
    // A host array as large as the user's: nothing can lie beyond it.
    std::vector<double> host(101, -1.0);
    double* clocks = array.Prepare(host.data(), 100, 101);
    for (int k = 0; k < 101; ++k)
        clocks[k] = 1e-10 * k;
    EXPECT_FALSE(array.WroteBeyond(101));
}

}  // namespace
}  // namespace ORV

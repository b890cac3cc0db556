// The older build's CTLE responses (built in both builds) and the stage's settings in the build
// under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CtleListReference.h"
#include "ami/param/TAMIParam.h"
#include "foundation/DataTable.h"
#include "foundation/TLogger.h"
#include "stages/ctle/TCTLE.h"
#include "variants/OlderBuild.h"
#include "variants/stages/ctle/OlderCtleResponse.h"

namespace {

using namespace ORV;

TEST(OlderCtle, ListResponseMatchesTheRationalFunction)
{
    std::vector<double> response;
    std::string reason;
    ASSERT_TRUE(gOlderCtleListResponse("1e9,2e9,3e9", "5e8, 6e8", response, reason)) << reason;
    // The response holds its n frequencies first, then n interleaved real and imaginary pairs, so
    // three values a point; the pair of point k starts at n + 2k.
    const std::size_t n = response.size() / 3;
    ASSERT_EQ(n, 400u);
    for (int i = 0; i < CtleListReference::kPoints; ++i) {
        const double f = CtleListReference::kFrequencies[i];
        // The grid steps by 50 MHz from 0, and adding 0.5 rounds to the nearest index where the
        // division falls just short: 1e9 gives 20.5, so k = 20. The last of the 400 points is
        // 19.95 GHz.
        const std::size_t k = std::size_t(f / 5e7 + 0.5);
        SCOPED_TRACE(f);
        // Stops before a reference frequency beyond the grid would index past the response.
        ASSERT_LT(k, n);
        EXPECT_EQ(response[k], f);
        EXPECT_NEAR(response[n + 2 * k], CtleListReference::kReal[i], 1e-12);
        EXPECT_NEAR(response[n + 2 * k + 1], CtleListReference::kImag[i], 1e-12);
    }
}

struct TTableCase {
    const char* name;
    const char* text;
    // Counted from 0, the column of the real part; the imaginary part is read from the next one,
    // so 2 picks RE and IM out of F,X,RE,IM.
    int column;
    bool ok;
    std::vector<double> response;  // when ok
};

const TTableCase kTableCases[] = {
    {"real and imaginary columns", "F,X,RE,IM\n0,9,1,0\n# comment\n1e9,9,0.5,-0.25\n", 2, true,
     {0.0, 1e9, 1.0, 0.0, 0.5, -0.25}},
    {"negative column", "F,RE,IM\n0,1,0\n1e9,1,0\n", -1, false, {}},
    {"header shorter than the column", "F,RE\n0,1\n1e9,1\n", 3, false, {}},
    {"row without the imaginary part", "F,RE,IM\n0,1,0\n1e9,1\n", 1, false, {}},
    {"one row", "F,RE,IM\n0,1,0\n", 1, false, {}},
    {"frequencies not increasing", "F,RE,IM\n1e9,1,0\n1e9,1,0\n", 1, false, {}},
};

TEST(OlderCtle, TableResponse)
{
    for (const TTableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        TTable table;
        // The parser must accept even the faulty tables, short row included, so that the refusal
        // under test comes from the response function.
        ASSERT_TRUE(gParseDataTable(c.text, 0, nullptr, table, LOG_ERROR));
        std::vector<double> response;
        std::string reason;
        EXPECT_EQ(gOlderCtleTableResponse(table, c.column, response, reason), c.ok) << reason;
        // A refused table must leave the response empty, as the cases without an expected response
        // require.
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(reason.empty(), c.ok);
    }
}

TEST(OlderCtle, TenSettingsWithOlderListDescriptions)
{
    TAMIParam tree;
    tree.Parse("(rx (CTLE_OUPT_FILE \"x.csv\"))");
    TCTLE stage(tree, nullptr);
    EXPECT_EQ(stage.EntryCount(), OLDER_BUILD ? 10 : 11);
    // The older build does not know this setting, though the tree above supplies it, which
    // accounts for its one entry fewer.
    EXPECT_EQ(stage.FindEntry("CTLE_OUPT_FILE"), OLDER_BUILD ? -1 : int(TCTLE::KEY_OUPT));
    EXPECT_EQ(stage.Description(TCTLE::KEY_POLE),
              OLDER_BUILD ? "List of poles (like p of matlab's zp2tf)"
                          : "List of up to 3 poles in GHz (like p of matlab's zp2tf)");
    EXPECT_EQ(stage.Description(TCTLE::KEY_ZERO),
              OLDER_BUILD ? "List of zeros (like z of matlab's zp2tf)"
                          : "List of up to 2 zeros in GHz (like z of matlab's zp2tf)");
}

}  // namespace

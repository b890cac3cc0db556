/*
 * Feeds patterns to gExpandBitPattern and checks the repeated groups and the counts it refuses.
 * The result comes back through the pointer argument, so the cases start with it at a local char:
 * an unmoved pointer means no expansion was made, a moved one is a buffer to release with free.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/BitPattern.h"

using namespace ORV;

TEST(BitPatternTest, Expansion)
{
    struct Case { const char* pattern; const char* expanded; };  // null: pointer untouched
    // Once a character that fits no group turns up after an expanded one, the rest is copied as it
    // stands: "/1x2/tail/0x2/" keeps its second group.
    const Case cases[] = {
        {"1/01x3/0", "10101010"},
        {"/1x2//0x3/", "11000"},
        {"/10X2/", "1010"},
        {"0110", nullptr},
        {"1/01x0/1", "11"},
        {"1a/01x3/", nullptr},
        {"/01x2/ /1x2/", "0101 /1x2/"},
        {"", nullptr},
        {"/x3/", nullptr},
        {"/1x/", nullptr},
        {"/1x007/", "1111111"},
        {"/1x2/tail/0x2/", "11tail/0x2/"},
        {"/1x3/0/01x2/1x/0x1/", "111001011x/0x1/"},
    };
    for (const Case& c : cases) {
        char sentinel = 0;
        char* out = &sentinel;
        gExpandBitPattern(c.pattern, out);
        if (c.expanded) {
            ASSERT_NE(out, &sentinel) << c.pattern;
            EXPECT_STREQ(out, c.expanded) << c.pattern;
            std::free(out);
        } else {
            EXPECT_EQ(out, &sentinel) << c.pattern;
        }
    }
}

TEST(BitPatternTest, RefusedCounts)
{
    struct Case { const char* pattern; const char* thrown; };
    const Case cases[] = {
        {"/1x2147483648/", "2147483648"},    // does not fit 32 bits
        {"/1x99999999999999/", "99999999999999"},
        {"/10x33554433/", "33554433"},       // 64 Mi + 2 characters
        {"/1x67108000//1x1000/", "1000"},   // the total would pass 64 Mi
    };
    // The thrown string is the count that broke the limit: 67108000 + 1000 passes 67108864, so
    // "1000" is reported.
    for (const Case& c : cases) {
        char sentinel = 0;
        char* out = &sentinel;
        try {
            gExpandBitPattern(c.pattern, out);
            ADD_FAILURE() << "no throw for " << c.pattern;
        } catch (const std::string& s) {
            EXPECT_EQ(s, c.thrown) << c.pattern;
        }
        EXPECT_EQ(out, &sentinel);
    }
    char* out = nullptr;
    gExpandBitPattern("/1x67108864/", out);  // exactly the limit
    ASSERT_NE(out, nullptr);
    std::free(out);
}

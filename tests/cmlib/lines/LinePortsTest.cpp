// The connection list of the coupled-line devices: counts, order, and the index arrays agree
// with the short-card expansion that writes instance cards for them.
#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/lines/cmLinePorts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ORV;

TEST(LinePorts, CountsAndOrder)
{
    // Two terminals per line plus the two references make 2n + 2 terminals, and each pair is one
    // connection: n = 1 gives 4 * 3 / 2 = 6, n = 2 gives 6 * 5 / 2 = 15, n = 10 gives 22 * 21 / 2
    // = 231.
    EXPECT_EQ(6, cmLineLayoutOf(1)->count);
    EXPECT_EQ(15, cmLineLayoutOf(2)->count);
    EXPECT_EQ(231, cmLineLayoutOf(10)->count);
    // A line count outside the supported range gives a null layout, so a caller with an unchecked
    // n must test the pointer before reading count.
    EXPECT_EQ(nullptr, cmLineLayoutOf(0));
    EXPECT_EQ(nullptr, cmLineLayoutOf(11));
    // Near-side pairs come first, then far-side pairs, then the links across, with NRFR last.
    // Instance cards are positional, so moving a name here would give a connection another pair of
    // nodes.
    const std::vector<std::string> two = {"N0NR", "N0N1", "N1NR", "F0FR", "F0F1", "F1FR", "N0F0", "N0FR",
                                          "F0NR", "N0F1", "N1F0", "N1F1", "N1FR", "F1NR", "NRFR"};
    for (size_t k = 0; k < two.size(); ++k)
        EXPECT_STREQ(two[k].c_str(), cmLineConnectionName(2, int(k))) << k;
    // Valid indexes for two lines are 0 to 14, so 15 is the first one past the end.
    EXPECT_EQ(nullptr, cmLineConnectionName(2, 15));
    EXPECT_EQ(1, cmLinePairIndex(2, CM_TERM_N + 0, CM_TERM_N + 1));
    EXPECT_EQ(-1, cmLinePairIndex(2, CM_TERM_N + 1, CM_TERM_N + 0));  // named in the other order
    EXPECT_EQ(14, cmLinePairIndex(2, CM_TERM_NR, CM_TERM_FR));
}

// Every connection of the layout joins the two terminals the short card puts at its place, and
// the index arrays pick exactly those connections.
TEST(LinePorts, IndexArraysMatchTheExpandedCard)
{
    for (int n = 1; n <= CM_LINE_MAX; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::string> card = {"ATX1"};
        for (int i = 0; i < n; ++i)
            card.push_back("n" + std::to_string(i));
        card.push_back("nr");
        for (int i = 0; i < n; ++i)
            card.push_back("f" + std::to_string(i));
        card.push_back("fr");
        card.push_back("M");
        // The card holds the instance name, two nodes per connection and the model name, hence 2 *
        // count + 2 words: 14 for one line.
        std::vector<std::string> t = cmSplitCard(cmExpandLineCard(card));
        const cmLineLayout* L = cmLineLayoutOf(n);
        // Must hold before nodes() is used, which indexes t without a check.
        ASSERT_EQ(size_t(2 * L->count + 2), t.size());
        auto nodes = [&](int k) { return t[size_t(1 + 2 * k)] + "-" + t[size_t(2 + 2 * k)]; };
        std::set<int> seen;
        for (int k = 0; k < L->count; ++k) {
            // Layout names are upper case and the card's nodes lower case, so the name is lowered
            // before the compare.
            std::string name = cmLineConnectionName(n, k);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // "n0nr" joins the nodes n0 and nr of the card
            size_t split = name.find_first_of("nf", 1);
            EXPECT_EQ(name.substr(0, split) + "-" + name.substr(split), nodes(k));
        }
        for (int i = 0; i < n; ++i) {
            // The compared text includes node order, so a connection with its two nodes swapped
            // fails too.
            EXPECT_EQ("n" + std::to_string(i) + "-nr", nodes(L->nearRef[i]));
            EXPECT_EQ("f" + std::to_string(i) + "-fr", nodes(L->farRef[i]));
            EXPECT_EQ("n" + std::to_string(i) + "-f" + std::to_string(i), nodes(L->series[i]));
            EXPECT_EQ("n" + std::to_string(i) + "-fr", nodes(L->nearToFarRef[i]));
            EXPECT_EQ("f" + std::to_string(i) + "-nr", nodes(L->farToNearRef[i]));
            for (int j = 0; j < n; ++j) {
                // A near pair is stored only under its lower line number; the diagonal and the
                // mirrored entries hold -1.
                if (j > i) {
                    EXPECT_EQ("n" + std::to_string(i) + "-n" + std::to_string(j), nodes(L->nearPair[i][j]));
                    EXPECT_EQ("f" + std::to_string(i) + "-f" + std::to_string(j), nodes(L->farPair[i][j]));
                } else {
                    EXPECT_EQ(-1, L->nearPair[i][j]);
                }
                // Near i to far j and near j to far i are different connections, so both halves of
                // cross are checked. The diagonal is left out because series covers it.
                if (j != i)
                    EXPECT_EQ("n" + std::to_string(i) + "-f" + std::to_string(j), nodes(L->cross[i][j]));
            }
        }
        EXPECT_EQ("nr-fr", nodes(L->refPair));
        const std::vector<cmConnDesc> conns = cmLineConnections(n);
        ASSERT_EQ(size_t(L->count), conns.size());
        EXPECT_EQ(MIF_DIFF_CONDUCTANCE, conns[0].defaultType);
        EXPECT_EQ(MIF_INOUT, conns[0].direction);
        EXPECT_FALSE(conns[0].nullAllowed);
    }
}

// Entries the simulator's code-model card parser takes for one card: each token twice, and one
// more per connection of the default port type. Cases where the separators, port types, null
// connections and the device's own default ports change the count.

#include <gtest/gtest.h>

#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/expand/cmCardTable.h"

#include <string>
#include <vector>

using namespace ORV;

TEST(CardTable, EntriesFollowTheParsersReading)
{
    const std::string lltl1 = cmExpandLineCard(cmSplitCard("a1 n0 0 f0 0 m"));  // 6 pairs
    struct Case {
        const char* what;
        std::string card, type;
        int entries;
    };
    const std::vector<Case> cases = {
        {"array and scalar", "a1 [x x] y m", "summer", 16},
        {"commas and parentheses separate", "a1 [x,x] (y) m", "summer", 16},
        {"typed ports copy no default type", "a1 [%v x %v x] %v y m", "summer", 27},
        {"typed differential port takes both nodes", "a1 %vd (p n) m", "", 12},
        {"null connection copies the default type", "a1 null y m", "", 10},
        {"quoted text with blanks is one token", "a1 \"x y\" z m", "", 10},
        {"own device: differential default ports", lltl1, "lltl1", 34},
        {"unknown device: every node a connection", lltl1, "", 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmCardTableEntries(c.card, c.type), c.entries) << c.what << ": " << c.card;
}

TEST(CardTable, DeckCardsAreJoinedAndMatchedToTheirModels)
{
    std::string inputs;
    for (int i = 0; i < 250; ++i)
        inputs += " x";
    // 512 entries as one card; broken by continuations and comments it is the same card.
    const std::vector<std::string> deck = {"title", "asum [" + inputs.substr(0, 200), "* between",
                                           "", "+" + inputs.substr(200) + " ] y ms", ".model ms summer"};
    EXPECT_TRUE(cmLongCards(deck).empty());
    // 249 inputs and a typed output: one entry over.
    std::vector<std::string> longer = deck;
    longer[4] = "+" + inputs.substr(200, 298) + " ] %v y ms";
    std::vector<cmLongCard> found = cmLongCards(longer);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].instance, "asum");
    EXPECT_EQ(found[0].entries, 513);
    std::string error;
    EXPECT_FALSE(cmCheckCardTables(longer, error));
    EXPECT_NE(error.find("asum takes 513 entries"), std::string::npos) << error;
    // The title is never a card.
    EXPECT_TRUE(cmLongCards({"asum [" + inputs + inputs + " ] y ms"}).empty());
}

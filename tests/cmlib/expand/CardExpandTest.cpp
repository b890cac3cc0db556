// Short instance cards and deck expansion.

#include "cmlib/expand/cmCardExpand.h"
#include "cmlib/runner/RunSpiceDeck.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ORV;

TEST(CardExpand, Cards)
{
    struct Case {
        const char* card;
        const char* expanded;  // nullptr: left unchanged
        int acCopies;
    };
    const std::vector<Case> cases = {
        {"ATX1 a b c d M", "ATX1 a b c d a c a d c b b d M", 0},
        {"atx1 a b c d M", "atx1 a b c d a c a d c b b d M", 0},  // any case, name kept
        {"Awx7  a   b c d M", "Awx7 a b c d a c a d c b b d M", 0},
        // Two lines: near n1 n2 ref nr, far f1 f2 ref fr.
        {"ATX2 n1 n2 nr f1 f2 fr L2",
         "ATX2 n1 nr n1 n2 n2 nr f1 fr f1 f2 f2 fr n1 f1 n1 fr f1 nr n1 f2 n2 f1 n2 f2 n2 fr f2 nr "
         "nr fr L2",
         0},
        {"ASX1 a b r M", "ASX1 a r b r a b r 0  M", 0},
        {"ASXY1 a b c r M", "ASXY1 a r b r c r a b a c b c r 0  M", 0},
        {"ASX1 a r M", "ASX1 a r r 0  M", 0},
        {"ABX1 i o e c M",
         " ABX1 i o e c NABX1PU NABX1PD NABX1PC NABX1GC o NABX1PU o NABX1PD o NABX1PC o NABX1GC M", 0},
        {"ABX2 i o e c pu pd pc gc M", " ABX2 i o e c pu pd pc gc o pu o pd o pc o gc M", 0},
        {"APX1 s p r M", "APX1 s p_ORV  p_ORV r p_ORV p M", 0},
        {"APXC [2] PM", "APXC 0 0 0 0 0 0 PM", 1},
        {"APXC [4] PM", "APXC 0 0 0 0 0 0 PM", 3},
        {"APXC [3] a b c d PM", "APXC 0 0 0 0 0 0 PM", 2},
        {"APXC [1] PM", "APXC 0 0 0 0 0 0 PM", 0},
        {"APXC [x] PM", "APXC 0 0 0 0 0 0 PM", 0},
        // Forms without a meaning stay as written.
        {"ATX1 a b c d e M", nullptr, 0},  // odd token count
        {"ATX1 a M", nullptr, 0},
        {"ABX1 i o e M", nullptr, 0},
        {"ASX1 r M", nullptr, 0},
        {"APX1", nullptr, 0},
        {"R1 a b 50", nullptr, 0},
        {"A1 a b gain", nullptr, 0},
        {"AT", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        int copies = -1;
        bool rewritten = cmExpandCard(c.card, out, copies);
        if (c.expanded) {
            EXPECT_TRUE(rewritten) << c.card;
            EXPECT_EQ(out, c.expanded) << c.card;
        } else {
            EXPECT_FALSE(rewritten) << c.card;
            EXPECT_EQ(out, "untouched") << c.card;
        }
        EXPECT_EQ(copies, c.acCopies) << c.card;
    }
}

TEST(CardExpand, LineCardConnectionCount)
{
    // n lines: n(n+1)/2 pairs per end, n(n+2) crossing pairs, one reference pair.
    for (int n = 1; n <= 10; ++n) {
        std::vector<std::string> t{"ATX"};
        for (int i = 0; i < 2 * n + 2; ++i)
            t.push_back("n" + std::to_string(i));
        t.push_back("M");
        std::vector<std::string> out = cmSplitCard(cmExpandLineCard(t));
        size_t pairs = size_t((2 * n + 1) * (n + 1));  // 231 for ten lines
        EXPECT_EQ(out.size(), pairs * 2 + 2) << n;
    }
}

namespace {

struct TDeckFixture : public ::testing::Test {
    orvtest::TempDir tmp;
    std::string dir = tmp.Path() + "/";
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name) << text;
    }
};

} // namespace

TEST_F(TDeckFixture, ShortCardsInsideSubcircuitsAndIncludes)
{
    write("lines.inc",
          "* lines\n.subckt PAIR a b c d\nATX1 a b\n+ c d M1\n.ends PAIR\n");
    std::vector<std::string> deck = {
        "ASX1 x y z M",  // the title line is never a card
        ".include lines.inc",
        "X1 1 2 3 4 PAIR",
        "ASX2 p q r SM",
        ".end",
    };
    cmDeckExpandResult r = cmExpandDeck(deck, dir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.expanded, 2);
    const std::vector<std::string> expect = {
        "ASX1 x y z M", "* lines", ".subckt PAIR a b c d", "ATX1 a b c d a c a d c b b d M1",
        ".ends PAIR",   "X1 1 2 3 4 PAIR", "ASX2 p r q r p q r 0  SM", ".end"};
    EXPECT_EQ(deck, expect);
}

TEST_F(TDeckFixture, ControlPortCardRepeatsTheAcAnalysis)
{
    std::vector<std::string> deck = {
        "title", "APX1 s1 p1 0 PM", "APX2 s2 p2 0 PM", "APXC [3] PM", ".ac dec 10 1 1e9",
        ".ends",  // not the end of the deck
        ".END",
    };
    cmDeckExpandResult r = cmExpandDeck(deck, dir);
    ASSERT_TRUE(r.ok);
    const std::vector<std::string> expect = {
        "title", "APX1 s1 p1_ORV  p1_ORV 0 p1_ORV p1 PM", "APX2 s2 p2_ORV  p2_ORV 0 p2_ORV p2 PM",
        "APXC 0 0 0 0 0 0 PM", ".ac dec 10 1 1e9", ".ends", ".ac dec 10 1 1e9",
        ".ac dec 10 1 1e9", ".END"};
    EXPECT_EQ(deck, expect);

    // Without an .ac card nothing is added.
    std::vector<std::string> none = {"t", "APXC [4] PM", ".tran 1n 1u", ".end"};
    ASSERT_TRUE(cmExpandDeck(none, dir).ok);
    EXPECT_EQ(none.size(), 4u);
}

TEST_F(TDeckFixture, MissingOrRecursiveIncludeFails)
{
    std::vector<std::string> deck = {"t", ".inc nothere.sp", ".end"};
    cmDeckExpandResult r = cmExpandDeck(deck, dir);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nothere.sp"), std::string::npos);

    write("self.inc", ".include self.inc\n");
    std::vector<std::string> loop = {"t", ".include \"self.inc\"", ".end"};
    r = cmExpandDeck(loop, dir);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested"), std::string::npos);
}

// A short card over the largest device's size (ten line pairs, twenty ports) is refused before
// it is expanded, naming the card and the limit; the largest sizes still expand. The 2,000-line
// card of the field took minutes and gigabytes to expand.
TEST_F(TDeckFixture, ShortCardsOverTheLargestDeviceAreRefused)
{
    auto lineCard = [](const char* name, int n) {
        std::string card = name;
        for (int i = 0; i < 2 * n + 2; ++i)
            card += " n" + std::to_string(i);
        return card + " M";
    };
    auto sparamCard = [](const char* name, int ports) {
        std::string card = name;
        for (int i = 0; i <= ports; ++i)
            card += " p" + std::to_string(i);
        return card + " M";
    };
    struct Case {
        std::string card;
        const char* error;  // nullptr: expanded
    };
    const Case cases[] = {
        {lineCard("ATX1", 10), nullptr},
        {lineCard("ATX1", 11), "short card ATX1 joins 11 line pairs: the coupled-line devices take at most 10"},
        {lineCard("awx2", 2000), "short card awx2 joins 2000 line pairs: the coupled-line devices take at most 10"},
        {sparamCard("ASX1", 20), nullptr},
        {sparamCard("ASX1", 21), "short card ASX1 joins 21 ports: the S-parameter blocks take at most 20"},
        {sparamCard("asx9", 5000), "short card asx9 joins 5000 ports: the S-parameter blocks take at most 20"},
    };
    for (const Case& c : cases) {
        // Written over continuation lines, as a deck holds a long card.
        std::vector<std::string> tokens = cmSplitCard(c.card);
        std::vector<std::string> deck = {"title", tokens[0]};
        for (size_t i = 1; i < tokens.size(); ++i)
            deck.push_back("+ " + tokens[i]);
        deck.push_back(".end");
        const std::vector<std::string> before = deck;
        cmDeckExpandResult r = cmExpandDeck(deck, dir);
        if (!c.error) {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.expanded, 1);
            continue;
        }
        EXPECT_FALSE(r.ok) << tokens[0];
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(deck, before);
        std::string out = "untouched";
        int copies = 0;
        EXPECT_FALSE(cmExpandCard(c.card, out, copies));
        EXPECT_EQ(out, "untouched");
        // The SPICE stage's deck preparation refuses it the same way.
        std::string text;
        for (const std::string& l : before)
            text += l + "\n";
        write("long.sp", text);
        std::vector<std::string> prepared;
        std::string error;
        EXPECT_FALSE(cmPrepareDeck(dir + "long.sp", prepared, error));
        EXPECT_EQ(error, c.error);
    }
}

// Continuation lines join a short card in place: blanks and tabs before the '+', nothing after
// it, carriage returns; a line that does not begin with '+' ends the card.
TEST(CardExpand, ContinuationLinesJoinTheCard)
{
    struct Case {
        const char* name;
        std::vector<std::string> deck;
        std::vector<std::string> expanded;
    };
    const Case cases[] = {
        {"blanks and tabs before the plus", {"t", "ASX1 a", " \t+ b\r", "+\tr M", ".end"},
         {"t", "ASX1 a r b r a b r 0  M", ".end"}},
        {"a plus alone adds nothing", {"t", "ABX1 i o  ", "+", "+ e c M", "R1 a b 1"},
         {"t", "ABX1 i o e c NABX1PU NABX1PD NABX1PC NABX1GC o NABX1PU o NABX1PD o NABX1PC o NABX1GC M", "R1 a b 1"}},
        {"a card's last line without a line after it", {"t", "ATX1 a b", "+ c d M"}, {"t", "ATX1 a b c d a c a d c b b d M"}},
        {"other cards keep their continuation lines", {"t", "R1 a", "+ b 1", ".end"}, {"t", "R1 a", "+ b 1", ".end"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> deck = c.deck;
        std::string error;
        EXPECT_GE(cmExpandCards(deck, &error), 0) << c.name << ": " << error;
        EXPECT_EQ(deck, c.expanded) << c.name;
    }
}

// Port control cards ask for copies of the .ac card: those before one ".end" come in their cards'
// order, each copying the last .ac card between it and that ".end"; more copies in a deck than
// one control card of the most ports asks for are refused before any is made.
TEST(CardExpand, ControlCardCopiesOfTheAcCard)
{
    std::vector<std::string> deck = {"t", "APXA [3] PM", ".ac lin 1 1 1", "APXB [2] PM", ".ac dec 1 1 9", ".end",
                                     "APXC [2] PM", ".end"};
    ASSERT_EQ(cmExpandCards(deck), 3);
    EXPECT_EQ(deck, (std::vector<std::string>{"t", "APXA 0 0 0 0 0 0 PM", ".ac lin 1 1 1", "APXB 0 0 0 0 0 0 PM",
                                              ".ac dec 1 1 9", ".ac dec 1 1 9", ".ac dec 1 1 9", ".ac dec 1 1 9",
                                              ".end", "APXC 0 0 0 0 0 0 PM", ".end"}));
    struct Case {
        const char* name;
        int cards, ports;
        bool refused;
    };
    const Case cases[] = {{"one card of the most ports", 1, 100000, false},
                          {"two cards of half as many", 2, 50000, false},
                          {"three such cards", 3, 50000, true},
                          {"a thousand cards", 1000, 100000, true}};
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"t"};
        for (int k = 0; k < c.cards; ++k)
            lines.push_back("APX" + std::to_string(k) + " [" + std::to_string(c.ports) + "] PM");
        lines.push_back(".ac dec 10 1 1e9");
        lines.push_back(".end");
        const std::vector<std::string> before = lines;
        std::string error;
        const int rc = cmExpandCards(lines, &error);
        if (c.refused) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(error, "port control cards ask for more than 99999 copies of the .ac card") << c.name;
            EXPECT_EQ(lines, before) << c.name;
        } else {
            EXPECT_EQ(rc, c.cards) << c.name << ": " << error;
            EXPECT_EQ(lines.size(), before.size() + size_t(c.cards) * size_t(c.ports - 1)) << c.name;
        }
    }
}

/*
 * Saves, loads and parses "KEY = value" text through a small three-entry subclass and checks the
 * bytes written, the values read back and the order in which linked objects are handled. Load
 * applies the values before it reports what Validate answered, so a false return can still leave
 * the object changed. Objects reached through GetChildren share one file with their root, which
 * works because a prefix keeps their keys apart. Complaints about list counts go to std::cerr,
 * which the tests redirect for a while to read them.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "common/TempDir.h"
#include "foundation/TCfgObject.h"

using namespace ORV;
using orvtest::TempDir;

namespace {

// Index of the one entry that holds a list. The others hold plain values, which is why FindList(0)
// gives null and SetList(1, ...) fails.
const int LIST_IDX[] = {2};

// Entries ALPHA, BETA and the list TAPS.
class TSample : public TCfgObject {
public:
    // The names are given in mixed case on purpose: "A_" + "alpha" is found in a file as A_ALPHA.
    // The list entry has no default text.
    explicit TSample(bool valid = true, const std::string& prefix = "") : TCfgObject(3, 1, LIST_IDX), mValid(valid)
    {
        DefineEntry(0, prefix + "alpha", "first value", "a0");
        DefineEntry(1, prefix + "BETA", "second value", "b0");
        DefineEntry(2, prefix + "TAPS", "tap list");
    }
    bool Validate() override
    {
        // Counted so that a test can tell whether an object was validated once or visited again.
        ++validated;
        return mValid;
    }
    int GetChildren(std::vector<TCfgObject*>& children) override
    {
        // Appends to the vector without clearing it, and returns only the number of its own
        // children.
        for (TCfgObject* c : kids)
            children.push_back(c);
        return static_cast<int>(kids.size());
    }
    // Not owned: the tests point these at objects on their own stack, and may form a cycle.
    std::vector<TCfgObject*> kids;
    int validated = 0;

private:
    bool mValid;
};

// Sends std::cerr into a string for the lifetime of the object. The text member must stay declared
// before old, because old's initialiser already uses its buffer; the destructor puts the former
// buffer back before text is destroyed, so std::cerr is not left pointing at a dead one.
struct TErrCapture {
    std::ostringstream text;
    std::streambuf* old;
    TErrCapture() : old(std::cerr.rdbuf(text.rdbuf())) {}
    ~TErrCapture() { std::cerr.rdbuf(old); }
};

}  // namespace

TEST(CfgObjectTest, SaveWritesBannerAndSettingsByteForByte)
{
    TempDir dir;
    TSample cfg;
    cfg.SetValue("Alpha", "1.5");
    cfg.SetList(2, {"0.1", "-0.2"});
    const std::string path = dir.File("out.cfg");
    ASSERT_TRUE(cfg.Save(path));
    EXPECT_EQ(cfg.FileName(), path);

    const std::string rule(74, '#');
    // Fills a banner line with blanks to 77 characters, 78 with the line feed; the rule of 74
    // signs gets three blanks. A text longer than 77 would make the unsigned subtraction wrap.
    auto pad = [](std::string s) { return s + std::string(77 - s.size(), ' ') + "\n"; };
    const std::string expected =
        pad(rule) + pad("# Orvane's Config file") + pad("# Lines started with '#' or '!' are comment lines;") +
        pad("# '#' started comments can also be put at the end of the line;") + pad(rule) + "\n" +
        "# ALPHA : first value\nALPHA = 1.5\n\n"
        "# BETA : second value\nBETA = b0\n\n"
        "# tap list\nNUM_TAPS = 2\nTAPS_0 = 0.1\nTAPS_1 = -0.2\n\n";
    EXPECT_EQ(TempDir::Read(path), expected);
    // substr shortens its result only at the end of the string, so five full slices prove at least
    // 5 * 78 = 390 characters.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(TCfgObject::Banner().substr(i * 78, 78).size(), 78u);
}

TEST(CfgObjectTest, SaveThenLoadRestoresValuesAndLists)
{
    TempDir dir;
    TSample cfg;
    cfg.SetValue("ALPHA", "x = y");
    cfg.SetValue("BETA", "");
    // The empty middle item must keep its place, or "3" would move up and the list come back with
    // two items.
    cfg.SetList(2, {"1", "", "3"});
    const std::string path = dir.File("rt.cfg");
    ASSERT_TRUE(cfg.Save(path));
    TSample back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Value(0), "x = y");
    EXPECT_EQ(back.Value(1), "");
    ASSERT_NE(back.FindList(2), nullptr);
    EXPECT_EQ(*back.FindList(2), (TCfgObject::TList{"1", "", "3"}));
    EXPECT_EQ(back.FileName(), path);
    EXPECT_EQ(back.validated, 1);
}

TEST(CfgObjectTest, ParseRules)
{
    // Positions count the lines that hold a setting, repeats included but not comments or lines
    // without an equals sign. In A, B, A, C the second A is ignored as a value yet uses up
    // position 2, so C gets 3.
    struct Case { std::string name; std::string text; TCfgObject::TValueMap values; TCfgObject::TPositionMap pos; };
    // A backslash at the end of a line joins the next one to it. Blanks before the backslash stay
    // and leading blanks of the next line go, so "one \", "  two\" and " three" give "one
    // twothree".
    const Case cases[] = {
        {"hash inside a value cuts it", "A = 1 # note\n", {{"A", "1"}}, {{"A", 0}}},
        {"hash at the start is a comment", "#A = 1\nB=2", {{"B", "2"}}, {{"B", 0}}},
        {"dollar line is a comment", "$A = 1\n", {}, {}},
        {"bang starts a key", "!A = 1\n", {{"!A", "1"}}, {{"!A", 0}}},
        {"lower-case key", "  key_x =  v  \n", {{"KEY_X", "v"}}, {{"KEY_X", 0}}},
        {"first occurrence wins", "A=1\nB=2\nA=3\nC=4\n", {{"A", "1"}, {"B", "2"}, {"C", "4"}},
         {{"A", 0}, {"B", 1}, {"C", 3}}},
        {"three-line continuation", "A = one \\\n  two\\\n three\n", {{"A", "one twothree"}}, {{"A", 0}}},
        {"empty line completes a continuation", "A = x\\\n\nB = y\n", {{"A", "x"}, {"B", "y"}},
         {{"A", 0}, {"B", 1}}},
        {"comment line continues too", "A = x\\\n# c\nB = y", {{"A", "x# c"}, {"B", "y"}}, {{"A", 0}, {"B", 1}}},
        {"comment ends a continuation", "\\\n#c \\\nA = 1", {{"A", "1"}}, {{"A", 0}}},
        {"final line without line feed", "A = 1\nB = 2", {{"A", "1"}, {"B", "2"}}, {{"A", 0}, {"B", 1}}},
        {"continued last line without line feed is dropped", "A = 1\nB = 2\\", {{"A", "1"}}, {{"A", 0}}},
        {"continued last line with line feed completes", "A = 2\\\n", {{"A", "2"}}, {{"A", 0}}},
        {"line without equals is ignored", "JUNK\nA=1\n", {{"A", "1"}}, {{"A", 0}}},
        {"further equals stay in the value", "A = b=c\n", {{"A", "b=c"}}, {{"A", 0}}},
        {"CRLF lines", "A = 1\r\nB = 2\r\n", {{"A", "1"}, {"B", "2"}}, {{"A", 0}, {"B", 1}}},
        {"empty value", "A =\n", {{"A", ""}}, {{"A", 0}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        TCfgObject::TValueMap values;
        TCfgObject::TPositionMap pos;
        TCfgObject::ParseStream(in, values, pos);
        EXPECT_EQ(values, c.values) << c.name;
        EXPECT_EQ(pos, c.pos) << c.name;
    }
}

TEST(CfgObjectTest, LoadAppliesDefaultsKeyOrderAndLists)
{
    TempDir dir;
    struct Case {
        std::string name, text;
        std::string alpha, beta;
        // Position of the key in the file, or -1 when it is absent. The lines of a list count too:
        // after NUM_TAPS and TAPS_0, ALPHA is at 2.
        int alphaOrder, betaOrder;
        TCfgObject::TList taps;
        std::string err;
    };
    const Case cases[] = {
        {"absent key empties its default", "beta = 7\n", "", "7", -1, 0, {}, ""},
        {"empty value and absent key", "ALPHA =\n", "", "", 0, -1, {}, ""},
        {"list with a missing item", "NUM_TAPS = 2\nTAPS_0 = 5\nALPHA = 1\n", "1", "", 2, -1, {"5", ""}, ""},
        {"count with trailing text", "NUM_TAPS =  1x\nTAPS_0 = q", "", "", -1, -1, {"keep"}, "1x"},
        {"count that does not read", "NUM_TAPS = many\n", "", "", -1, -1, {"keep"}, "many"},
        {"negative count", "NUM_TAPS = -3\n", "", "", -1, -1, {"keep"}, "-3"},
        {"huge count", "NUM_TAPS = 1000001\n", "", "", -1, -1, {"keep"}, "1000001"},
    };
    for (const Case& c : cases) {
        TSample cfg;
        // The preset item tells a refused count from an absent one: a refused count leaves "keep"
        // in place and writes its own text to std::cerr, while an absent count empties the list.
        // "1x" is refused whole, not read as 1.
        cfg.SetList(2, {"keep"});
        const std::string path = dir.Write("in.cfg", c.text);
        TErrCapture err;
        EXPECT_TRUE(cfg.Load(path)) << c.name;  // a list failure does not fail Load
        EXPECT_EQ(err.text.str(), c.err) << c.name;
        EXPECT_EQ(cfg.Value(0), c.alpha) << c.name;
        EXPECT_EQ(cfg.Value(1), c.beta) << c.name;
        EXPECT_EQ(cfg.KeyOrder(0), c.alphaOrder) << c.name;
        EXPECT_EQ(cfg.KeyOrder(1), c.betaOrder) << c.name;
        EXPECT_EQ(*cfg.FindList(2), c.taps) << c.name;
    }
}

TEST(CfgObjectTest, LoadAndSaveFailures)
{
    TempDir dir;
    TSample cfg;
    EXPECT_FALSE(cfg.Load(dir.File("missing.cfg")));
    // The name is recorded although nothing could be read.
    EXPECT_EQ(cfg.FileName(), dir.File("missing.cfg"));
    EXPECT_EQ(cfg.Value(0), "a0");  // untouched
    EXPECT_FALSE(cfg.Load(dir.Path()));
    EXPECT_FALSE(cfg.Save(dir.File("no/dir/x.cfg")));

    TSample invalid(false);
    const std::string path = dir.Write("v.cfg", "ALPHA = 9\n");
    EXPECT_FALSE(invalid.Load(path));
    EXPECT_EQ(invalid.Value(0), "9");  // applied all the same
}

TEST(CfgObjectTest, ChildrenBreadthFirstOnLoadAndSave)
{
    TempDir dir;
    TSample root(true), a(true, "A_"), b(false, "B_"), c(true, "C_");
    root.kids = {&a, &b};
    a.kids = {&c, &root};  // a cycle must not loop
    const std::string path = dir.Write("tree.cfg", "A_ALPHA = 1\nB_BETA = 2\nC_ALPHA = 3\nBETA = 4\n");
    EXPECT_FALSE(root.Load(path));  // b does not validate
    EXPECT_EQ(a.Value(0), "1");
    EXPECT_EQ(b.Value(1), "2");
    EXPECT_EQ(c.Value(0), "3");
    EXPECT_EQ(root.Value(1), "4");
    EXPECT_EQ(c.FileName(), path);
    // Four objects give four calls: the root, listed again as a child of a, is not validated a
    // second time.
    EXPECT_EQ(root.validated + a.validated + b.validated + c.validated, 4);

    // Visit order root, b, a, c (last child first); written last visited first.
    const std::string out = dir.File("tree-out.cfg");
    ASSERT_TRUE(root.Save(out));
    const std::string text = TempDir::Read(out);
    // The root's name is also the tail of the prefixed ones, so only the leading line feed keeps
    // this search from stopping at A_ALPHA.
    const std::size_t pc = text.find("C_ALPHA ="), pa = text.find("A_ALPHA ="), pb = text.find("B_ALPHA ="),
                      pr = text.find("\nALPHA =");
    // npos is the largest size value, so without this check a missing root setting would still
    // pass the last comparison below.
    ASSERT_NE(pr, std::string::npos);
    EXPECT_LT(pc, pa);
    EXPECT_LT(pa, pb);
    EXPECT_LT(pb, pr);
}

TEST(CfgObjectTest, WriteSettingsSharesWrittenNames)
{
    TSample one, two;
    two.SetValue("ALPHA", "other");
    std::ostringstream os;
    // Carries the names already written from one object to the next; the second ALPHA is left out
    // because the first has put its name here.
    std::set<std::string> written;
    EXPECT_TRUE(one.WriteSettings(os, written));
    EXPECT_TRUE(two.WriteSettings(os, written));
    const std::string text = os.str();
    EXPECT_EQ(text.find("ALPHA = other"), std::string::npos);  // the name was written before
    // First and last match differ only if the text holds the line twice. If it were absent, both
    // would be npos and the check would fail.
    EXPECT_NE(text.find("NUM_TAPS = 0"), text.rfind("NUM_TAPS = 0"));  // lists always written
    EXPECT_TRUE(written.count("NUM_TAPS"));
}

TEST(CfgObjectTest, LineBreakInValueCannotInjectSetting)
{
    TempDir dir;
    TSample cfg;
    // Written as it is, the break would start a BETA line ahead of the real one, and since the
    // first occurrence of a key wins, it would replace "b0". Saving has to turn the break into a
    // blank.
    cfg.SetValue("ALPHA", "x\nBETA = injected");
    const std::string path = dir.File("inj.cfg");
    ASSERT_TRUE(cfg.Save(path));
    TSample back;
    back.Load(path);
    EXPECT_EQ(back.Value(0), "x BETA = injected");
    EXPECT_EQ(back.Value(1), "b0");
}

TEST(CfgObjectTest, SetValueFindEntry)
{
    TSample cfg;
    struct Case { std::string name; bool found; int index; };
    const Case cases[] = {{"alpha", true, 0}, {"Beta", true, 1}, {"TAPS", true, 2}, {"GAMMA", false, -1}, {"", false, -1}};
    for (const Case& c : cases) {
        // SetValue accepts the name of the list entry as well, and finds names whatever their
        // case.
        EXPECT_EQ(cfg.SetValue(c.name, "v"), c.found) << c.name;
        EXPECT_EQ(cfg.FindEntry(c.name), c.index) << c.name;
    }
    EXPECT_EQ(cfg.Name(0), "ALPHA");
    EXPECT_EQ(cfg.FindList(0), nullptr);
    EXPECT_FALSE(cfg.SetList(1, {"x"}));
    // Filled first, so that the empty list afterwards is the work of ResetEntries.
    cfg.SetList(2, {"x"});
    cfg.ResetEntries();
    EXPECT_TRUE(cfg.FindList(2)->empty());
}

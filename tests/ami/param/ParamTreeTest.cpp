// The parameter tree's grammar, step by step, as a golden table of texts and lookups.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ami/model/TInstanceFactory.h"
#include "common/TempDir.h"
#include "ami/param/TAMIParam.h"

namespace ORV {
namespace {

// One lookup made on a parsed tree. The value is compared only when found is true, so rows that
// expect no node carry an empty text there.
struct TLookup {
    const char* name;
    bool found;
    const char* value;  // value text after a STRING lookup
};

// One text with the tree it must give. rootItems counts the direct children of the root only: in
// (m (rx (g 1)) (tx (g 2))) that is 2, although g can be looked up as well.
struct TGrammarCase {
    const char* label;
    std::string text;
    const char* rootName;
    std::size_t rootItems;
    std::vector<TLookup> lookups;
};

TEST(ParamTree, GoldenGrammar)
{
    // A leaf's name ends at the first blank and nothing else. That is why (flag) and a name
    // followed by a tab both keep the opening parenthesis in their name and cannot be found by the
    // bare word, while (a   1 2  ) splits into a and "1 2".
    const std::vector<TGrammarCase> cases = {
        {"leaves of a named root", "(model (a 1)(B 2))", "model", 2,
         {{"A", true, "1"}, {"b", true, "2"}, {"model", false, ""}}},
        {"leaf without a blank keeps its parenthesis", "(m (flag))", "m", 1,
         {{"flag", false, ""}, {"(flag", true, "(flag"}}},
        {"quoted parentheses stay in the value", "(m (p \"x (y) z\")(q 2))", "m", 2,
         {{"p", true, "x (y) z"}, {"q", true, "2"}}},
        {"first of equal names wins", "(m (Gain 1)(GAIN 2))", "m", 2, {{"gain", true, "1"}}},
        {"group answers with its default", "(m (gain (Usage In)(Type Float)(Default 0.5)))", "m",
         1, {{"gain", true, "0.5"}}},
        {"group without default gives none", "(m (gain (Usage In)(Type Float)))", "m", 1,
         {{"gain", false, ""}, {"usage", true, "In"}}},
        {"inner blanks kept, ends trimmed", "(m (a   1 2  ))", "m", 1, {{"a", true, "1 2"}}},
        {"tab after a name joins the name", "(m (a\t1))", "m", 1,
         {{"a", false, ""}, {"(a\t1", true, "(a\t1"}}},
        {"empty text", "", "", 0, {}},
        {"single word", "(abc)", "", 0, {{"abc", false, ""}}},
        {"blank before the root", " (m (a 1))", "", 1, {{"a", true, "1"}}},
        {"blank after the root's parenthesis", "( m (a 1))", "", 1, {{"a", true, "1"}}},
        {"nested groups share one index", "(m (rx (g 1)) (tx (g 2)))", "m", 2,
         {{"g", true, "1"}, {"rx", false, ""}}},
        {"text without parentheses", "just words", "", 0, {}},
        {"item without its close yields no node, the scan moves on", "(m (a 1)(b (c 2)", "m", 2,
         {{"a", true, "1"}, {"b", false, ""}, {"c", true, "2"}}},
        {"unclosed quote does not hide later items", "(m (a \"oops)(b 2)(c 3))", "m", 3,
         {{"b", true, "2"}, {"c", true, "3"}}},
        {"quote removed by the lookup", "(m (s \"a b\"))", "m", 1, {{"s", true, "a b"}}},
        {"a ')' before the item's '(' counts no quotes", "2()\"()", "", 2,
         {{"()", true, "()"}, {"(", true, "("}}},
        {"a stray ')' makes the next item's leaf run to the end, then the item follows",
         "(m (a 1)) (b 2))", "m", 3, {{"a", true, "1"}, {"b", true, "2))"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TAMIParam tree;
        // Parse returns true and leaves a root for every text here, the empty one and the one
        // without parentheses included. The return value therefore says nothing about whether the
        // text was well formed; only the nodes do.
        EXPECT_TRUE(tree.Parse(c.text));
        ASSERT_NE(tree.Root(), nullptr);
        EXPECT_EQ(tree.Root()->name, c.rootName);
        EXPECT_EQ(tree.Root()->subNodes.size(), c.rootItems);
        // The lookups of a row run one after another on the same tree, so they also show that an
        // earlier lookup does not hide a later item.
        for (const auto& l : c.lookups) {
            SCOPED_TRACE(l.name);
            TAMIParamNode* node = tree.FindParam(l.name, TAMIParam::TYPE_STRING);
            EXPECT_EQ(node != nullptr, l.found);
            if (node && l.found)
                EXPECT_EQ(node->valueText, l.value);
        }
    }
}

// Numbers are given in the order in which the items open in the text, a group before its content:
// m 0, a 1, g 2, b 3, c 4. The item b inside g thus comes before c, which is a direct child of the
// root.
TEST(ParamTree, SequenceNumbersFollowTextOrder)
{
    TAMIParam tree;
    tree.Parse("(m (a 1)(g (b 2))(c 3))");
    const TAMIParamNode* root = tree.Root();
    ASSERT_EQ(root->subNodes.size(), 3u);
    EXPECT_EQ(root->sequence, 0);
    EXPECT_EQ(root->subNodes[0]->sequence, 1);
    EXPECT_EQ(root->subNodes[1]->sequence, 2);
    ASSERT_EQ(root->subNodes[1]->subNodes.size(), 1u);
    EXPECT_EQ(root->subNodes[1]->subNodes[0]->sequence, 3);
    EXPECT_EQ(root->subNodes[2]->sequence, 4);
    EXPECT_EQ(root->subNodes[1]->kind, TAMIParamNode::KIND_GROUP);
    // A lookup marks the node it returns.
    tree.FindParam("c");
    // The mark replaces the number 4 the node had before, so the checks of the order have to come
    // before any lookup of the same node.
    EXPECT_EQ(root->subNodes[2]->sequence, -1);
}

TEST(ParamTree, TypedLookups)
{
    // The requested type and the resulting kind are separate columns because they can differ:
    // TYPE_UI on a group whose default is 7 gives a node of KIND_FLOAT.
    struct TCase {
        const char* text;
        int type;
        int kind;
        int intValue;
        double realValue;
    };
    // Only the exact spelling True gives 1; true in lower case is accepted as a boolean but reads
    // as 0, the same as False. Names, on the other hand, ignore case, as the lookup of V for v
    // shows.
    const std::vector<TCase> cases = {
        {"(m (v True))", TAMIParam::TYPE_BOOLEAN, TAMIParamNode::KIND_BOOLEAN, 1, 0.0},
        {"(m (v true))", TAMIParam::TYPE_BOOLEAN, TAMIParamNode::KIND_BOOLEAN, 0, 0.0},
        {"(m (v False))", TAMIParam::TYPE_BOOLEAN, TAMIParamNode::KIND_BOOLEAN, 0, 0.0},
        {"(m (v 2.5e-3))", TAMIParam::TYPE_FLOAT, TAMIParamNode::KIND_FLOAT, 0, 2.5e-3},
        {"(m (v 42))", TAMIParam::TYPE_INTEGER, TAMIParamNode::KIND_INTEGER, 42, 0.0},
        {"(m (v (Default 7)))", TAMIParam::TYPE_UI, TAMIParamNode::KIND_FLOAT, 0, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TAMIParam tree;
        tree.Parse(c.text);
        TAMIParamNode* node = tree.FindParam("V", c.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, c.kind);
        // The kind decides which number is meaningful, so the other column of the row is just a
        // filler and is not compared.
        if (c.kind == TAMIParamNode::KIND_FLOAT)
            EXPECT_DOUBLE_EQ(node->realValue, c.realValue);
        else
            EXPECT_EQ(node->intValue, c.intValue);
    }
    TAMIParam tree;
    tree.Parse("(m (v abc))");
    // A value that cannot be read as the requested type raises a text, while a name that is not in
    // the tree gives a null node. Callers have to handle both.
    EXPECT_THROW(tree.FindParam("v", TAMIParam::TYPE_FLOAT), std::string);
}

// A setting found in several branches of the tree is one setting: the same value (as text, or as
// one number written two ways) is taken, two values are refused naming both.
TEST(ParamTree, SettingGivenTwice)
{
    struct TCase {
        const char* text;
        const char* value;  // null: refused
    };
    // The value handed back is the text of the first occurrence as written, not a normalised
    // number: 1e3 followed by 1000 gives "1e3". Texts that differ are compared as decimal numbers,
    // so 0x10 and 16 count as two values, and so do True and true, which are no numbers.
    const std::vector<TCase> cases = {
        {"(m (n 5)(g (n 5)))", "5"},
        {"(m (n 2)(g (n 2.0)))", "2"},
        {"(m (n 1e3)(g (N 1000)))", "1e3"},
        {"(m (n \"CTLE DFE\")(g (n \"CTLE DFE\")))", "CTLE DFE"},
        {"(m (n 5)(g (n abc)))", nullptr},
        {"(m (n 2)(g (n 2.5)))", nullptr},
        {"(m (n True)(g (n true)))", nullptr},
        {"(m (n 0x10)(g (n 16)))", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TAMIParam tree;
        tree.Parse(c.text);
        std::string value;
        if (c.value) {
            EXPECT_TRUE(tree.FindSetting("n", value));
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_THROW(tree.FindSetting("n", value), std::string);
        }
    }
}

TEST(ParamTree, HostileTextsEndAndKeepLaterItems)
{
    struct TCase {
        const char* label;
        std::string text;
        const char* laterName;  // null: nothing to look up
    };
    // The sizes are chosen so that work growing with the square of the length shows: a run of
    // 500000 characters scanned again for each of them would take about 250 billion steps. The
    // unbalanced texts must still parse and give a root.
    const std::vector<TCase> cases = {
        {"deep nesting", std::string(5000, '(') + "x 1" + std::string(5000, ')'), nullptr},
        {"only opening parentheses", std::string(200000, '('), nullptr},
        {"only closing parentheses", std::string(200000, ')'), nullptr},
        {"many unbalanced groups", "(m " + [] {
             // The lambda is called on the spot, so the text is built inside the initializer of
             // the table.
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += "(g (a 1)";
             return s;
         }() + "(z 9))",
         nullptr},
        {"many quotes", "(m " + std::string(100001, '"') + "(k 5))", nullptr},
        {"quote in the root name", "(m\"x (a 1)(b 2))", nullptr},
        {"alternating quotes and parentheses", [] {
             std::string s = "(m ";
             for (int i = 0; i < 20000; ++i)
                 s += "(\"(\")";
             return s + "(k 5))";
         }(),
         nullptr},
        // Each of these made the parse copy or scan the rest of the text once per character.
        {"stray ')' before one long item",
         "(m " + std::string(500000, ')') + "(a " + std::string(500000, 'x') + ")", "a"},
        {"a stray ')' behind every item", "(m " + [] {
             std::string s;
             for (int i = 0; i < 150000; ++i)
                 s += "(a 1))";
             return s;
         }() + "(z 9))",
         "a"},
        {"an open quote before a run of '(' in an unclosed group behind blanks",
         "(m" + std::string(300000, ' ') + "(a \"(b" + std::string(600000, '(') + ")", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TAMIParam tree;
        EXPECT_TRUE(tree.Parse(c.text));
        ASSERT_NE(tree.Root(), nullptr);
        if (c.laterName)
            EXPECT_NE(tree.FindParam(c.laterName), nullptr);
        // Memory stays about proportional to the text.
        std::size_t copied = 0;
        // The walk keeps its own list of open nodes instead of calling itself, so the nesting
        // depth of the tree cannot exhaust the stack of the test.
        std::vector<const TAMIParamNode*> open{tree.Root()};
        while (!open.empty()) {
            const TAMIParamNode* node = open.back();
            open.pop_back();
            copied += node->name.size() + node->valueText.size();
            for (const auto& sub : node->subNodes)
                open.push_back(sub.get());
        }
        // The limit is 64 bytes for each character plus 2 MiB. For 5000 nested groups, a text of
        // 10003 characters, that is 2737344 bytes. If each group kept a copy of its own content,
        // the copies would add up to about 25 million and fail here.
        EXPECT_LE(copied, 64 * c.text.size() + (std::size_t(1) << 21));
    }
}

// Runs work on a thread of a small stack (as a host's worker thread may have).
void OnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 256 KiB is 262144 bytes. At a depth of 200000 this leaves little more than one byte for each
    // level, so any step that calls itself once per level overflows.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, which a lambda can become only if it captures
    // nothing; the work is therefore passed through the argument.
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The cast only removes const to fit the void pointer; the thread turns it back into a pointer
    // to const. A failing ASSERT leaves this function alone, and the caller goes on with its
    // results unset.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    // The thread uses work by address, and work refers to locals of the caller, so it has to end
    // before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Items nested at any depth are found, written back and read again, and the tree ends, on a
// small stack (groups nested 256 deep and more gave no node).
TEST(ParamTree, ItemsAreFoundAtAnyDepth)
{
    // 255 and 256 lie on both sides of a power of two, 300 is a little beyond, and 200000 is far
    // more than recursion could manage on this stack.
    for (int depth : {255, 256, 300, 200000}) {
        SCOPED_TRACE(depth);
        // For a depth of 2 the text becomes (m (a 1)(g0 (g1 (deep 1)))(z 2)). The item z behind
        // the nest shows that the parse returns to the right level after all the closes.
        std::string text = "(m (a 1)";
        for (int i = 0; i < depth; ++i)
            text += "(g" + std::to_string(i) + " ";
        text += "(deep 1)";
        text += std::string(std::size_t(depth), ')');
        text += "(z 2))";
        // These are set by the thread and read only after the join in OnSmallStack, so they need
        // no lock.
        bool found = false, foundAgain = false;
        std::string z;
        OnSmallStack([&] {
            // Both trees are locals of the work, so their destruction also runs on the small
            // stack; moving them out would no longer test that.
            TAMIParam tree;
            tree.Parse(text);
            std::string value;
            // The last group is numbered depth - 1, because the names count from 0.
            found = tree.FindText("deep", value) && value == "1" &&
                    tree.FindNode("g" + std::to_string(depth - 1)) != nullptr;
            if (tree.FindText("z", value))
                z = value;
            std::ostringstream out;
            tree.WriteTree(out, tree.Root());
            TAMIParam again;
            again.Parse(out.str());
            foundAgain = again.FindText("deep", value) && value == "1";
        });
        EXPECT_TRUE(found);
        EXPECT_TRUE(foundAgain);
        EXPECT_EQ(z, "2");
    }
}

TEST(ParamTree, FileReadingAndWritingBack)
{
    orvtest::TempDir dir;
    // A '|' starts a comment that runs to the end of its line, whether it stands first or behind
    // an item.
    const std::string path = dir.Write("m.ami",
                                       "| a comment line\n"
                                       "(rx\n"
                                       "   (gain 2) | trailing comment\n"
                                       "   (grp (Usage In)(Default 0.5))\n"
                                       ")\n");
    TAMIParam tree;
    ASSERT_TRUE(tree.ParseFile(path));
    EXPECT_EQ(tree.Root()->name, "rx");
    ASSERT_NE(tree.FindParam("gain"), nullptr);
    // The first lookup has already marked this node, and a second one still finds it with the same
    // value.
    EXPECT_EQ(tree.FindParam("gain")->valueText, "2");
    std::ostringstream out;
    TAMIParam copy;
    copy.Parse("(rx (gain 2)(grp (Usage In)(Default 0.5)))");
    ASSERT_TRUE(copy.WriteTree(out, copy.Root()));
    // Items follow each other without blanks, and each group ends with its parenthesis and a line
    // break. The text differs from what was parsed, but it has the same items in the same order.
    EXPECT_EQ(out.str(), "(rx(gain 2)(grp(Usage In)(Default 0.5))\n)\n");
    EXPECT_FALSE(tree.ParseFile(dir.File("none.ami")));
}

TEST(ParamTree, ModelNameOfParameterString)
{
    // Leading blanks and tabs are skipped, and the name then runs to the next blank, tab or line
    // break. A parenthesis does not end it, so (abc) gives "abc)". This differs from Parse, which
    // leaves the root name empty when a blank follows the first parenthesis.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(name (x 1))", "name"},
        {"( \tname\t (x 1))", "name"},
        {"(abc)", "abc)"},
        {"(", ""},
        {"", ""},
        {"(rx\n(a 1))", "rx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gModelNameOf(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace ORV

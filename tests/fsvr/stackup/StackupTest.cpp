/*
 * Checks how TStackup loads a stack-up file: which layer and trace entries it takes, how it places
 * the traces along x, and what it refuses. The constructor does the loading, so the tests build a
 * file, construct the object and then look at its layers, their traces and outlines, or at Error()
 * and ErrorLine(). Traces hang from the layer they name and are placed one after another from that
 * layer's OFFSET. A file that is refused leaves no layers behind, and a later WriteSolverInput
 * fails as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "fsvr/stackup/StackupFiles.h"
#include "fsvr/stackup/TStackup.h"

using namespace ORV;
using orvtest::StackupText;

namespace {

// The four values go round the outline: wide left, wide right, narrow right, narrow left. A trace
// from x with width W and etch E has x, x + W, x + W - E and x + E, so 10, 5 and 1 give 10, 15, 14
// and 11.
void ExpectOutline(const TraceOutline& o, double a, double b, double c, double d, const char* what)
{
    EXPECT_DOUBLE_EQ(o.wideLeft, a) << what;
    EXPECT_DOUBLE_EQ(o.wideRight, b) << what;
    EXPECT_DOUBLE_EQ(o.narrowRight, c) << what;
    EXPECT_DOUBLE_EQ(o.narrowLeft, d) << what;
}

}  // namespace

TEST(FsvrStackup, LoadReadsLayerAndTraceEntriesByPosition)
{
    orvtest::TempDir dir;
    // The entries are awkward on purpose: their leading numbers 7, 0, 0 and 5, 0 do not match
    // their places, two layers are called TOP, and "medium" and "se" are in lower case.
    const std::string path = dir.Write("board.fsv",
        StackupText({"7, TOP, 0.7, 5.8e7, x, 1, 0, 0, y, SIGNAL", "0, D, 4, 0, x, 4.2, 0.02, 0, y, medium",
                     "0, TOP, 9, 1, x, 1, 0, 0, y, MEDIUM"},
                    {"5, se, 4, 0, 3, 6, a, b, TOP", "0, SE, 1, 0, 1, 0, a, b, TOP"}));
    TStackup s(path);
    EXPECT_EQ(s.Name(), "board");
    EXPECT_TRUE(s.Error().empty()) << s.Error();
    ASSERT_EQ(s.LayerCount(), 3);
    const TLayer* top = s.Layer(0);
    EXPECT_TRUE(top->IsKind(TLayer::SIGNAL));
    // The ID is the place in the list, not the 7 written in the entry.
    EXPECT_EQ(top->Value(TLayer::ID), "0");
    EXPECT_EQ(top->Value(TLayer::LAYNAME), "TOP");
    // Values are kept as the file's text, so "5.8e7" must not come back reformatted.
    EXPECT_EQ(top->Value(TLayer::HEIGHT), "0.7");
    EXPECT_EQ(top->Value(TLayer::CONDUCTIVITY), "5.8e7");
    EXPECT_EQ(top->Value(TLayer::PERMITTIVITY), "1");
    EXPECT_EQ(top->Value(TLayer::LOSSTANGENT), "0");
    EXPECT_EQ(top->Value(TLayer::OFFSET), "0");
    // COLOR is "0" although neither unnamed field of the entry, "x" or "y", says so.
    EXPECT_EQ(top->Value(TLayer::COLOR), "0");
    // Kind words are compared exactly: "medium" is a plane.
    EXPECT_TRUE(s.Layer(1)->IsKind(TLayer::PLANE));
    EXPECT_TRUE(s.Layer(2)->IsKind(TLayer::DIELECTRIC));
    EXPECT_EQ(s.Layer(2)->Value(TLayer::ID), "2");
    // Both traces name TOP: the first layer of that name takes them; "se" is a pair.
    ASSERT_EQ(top->Traces().size(), 2u);
    EXPECT_TRUE(s.Layer(2)->Traces().empty());
    const TTrace& pair = *top->Traces()[0];
    EXPECT_TRUE(pair.IsKind(TTrace::PAIR));
    EXPECT_EQ(pair.Value(TTrace::ID), "0");
    EXPECT_EQ(pair.Value(TTrace::WIDTH), "4");
    EXPECT_EQ(pair.Value(TTrace::EDW), "0");
    EXPECT_EQ(pair.Value(TTrace::SPACING), "3");
    EXPECT_EQ(pair.Value(TTrace::SD), "6");
    EXPECT_EQ(pair.Value(TTrace::PTPS), "0");
    EXPECT_EQ(top->Traces()[1]->Value(TTrace::ID), "1");
    // Pair W 4, SD 6 from 0; the next trace starts at 14 + SPACING.
    ASSERT_EQ(pair.Outlines().size(), 2u);
    ExpectOutline(pair.Outlines()[0], 0, 4, 4, 0, "pair left");
    ExpectOutline(pair.Outlines()[1], 10, 14, 14, 10, "pair right");
    ExpectOutline(top->Traces()[1]->Outlines()[0], 17, 18, 18, 17, "after the pair");
    // The pair counts as two conductors and the single trace as one.
    EXPECT_EQ(s.ConductorCount(), 3);
    // The sum of all three heights, 0.7 + 4 + 9, the plane's included.
    EXPECT_DOUBLE_EQ(s.GetHeight(), 13.7);
    // Frequencies absent from the file take their defaults.
    EXPECT_EQ(s.Value(TStackup::FRFREQ), "1E6");
    EXPECT_EQ(s.Value(TStackup::TOFREQ), "50E9");
    EXPECT_EQ(s.Value(TStackup::NUMPTS), "47");
    EXPECT_EQ(s.Value(TStackup::UNIT), "UM");
}

TEST(FsvrStackup, TracesArePlacedFromTheLayerOffset)
{
    orvtest::TempDir dir;
    TStackup s(dir.Write("p.fsv", StackupText({"0, S, 1, 5.8e7, x, 1, 0, 10, y, SIGNAL"},
                                              {"0, SE, 5, 1, 8, 0, a, b, S", "1, SE, 2, 0, 1, 0, a, b, S",
                                               "2, SE, 2, junk, 1, 0, a, b, S"})));
    ASSERT_EQ(s.LayerCount(), 1);
    const auto& traces = s.Layer(0)->Traces();
    ASSERT_EQ(traces.size(), 3u);
    // The next trace starts at the wide face's right edge plus SPACING: 15 + 8 = 23, then 25 + 1 =
    // 26.
    ExpectOutline(traces[0]->Outlines()[0], 10, 15, 14, 11, "first");
    ExpectOutline(traces[1]->Outlines()[0], 23, 25, 25, 23, "second");
    // An etch that does not read counts as 0.
    ExpectOutline(traces[2]->Outlines()[0], 26, 28, 28, 26, "third");
    // PTPS comes before SPACING when the next trace is a pair.
    TTrace t(TTrace::SINGLE_ENDED);
    t.SetValueAt(TTrace::WIDTH, "5");
    t.SetValueAt(TTrace::SPACING, "8");
    t.SetValueAt(TTrace::PTPS, "3");
    // Place returns where the following trace starts: 5 + 8 = 13 with SPACING, and 5 + 3 = 8 with
    // PTPS once the next one is a pair. Placing again from 0 starts afresh and does not add to the
    // first result.
    EXPECT_DOUBLE_EQ(t.Place(0), 13);
    t.SetNextIsPair(true);
    EXPECT_DOUBLE_EQ(t.Place(0), 8);
}

TEST(FsvrStackup, RefusesIncompleteEntriesAndUnknownLayers)
{
    // Each short entry lacks one field. In the last case the trace names "s" while the layer is
    // "S", so layer names are compared with their case.
    const struct {
        const char* name;
        std::vector<std::string> layers, traces;
        const char* error;
    } cases[] = {
        {"short layer entry", {"0, S, 1, 5.8e7, x, 1, 0, 10, SIGNAL"}, {}, "LAYER_0 has fewer than 10 fields"},
        {"short trace entry", {"0, S, 1, 5.8e7, x, 1, 0, 10, y, SIGNAL"}, {"0, SE, 5, 1, 8, 0, a, S"},
         "TRACE_0 has fewer than 9 fields"},
        {"trace on no layer", {"0, S, 1, 5.8e7, x, 1, 0, 10, y, SIGNAL"}, {"0, SE, 5, 1, 8, 0, a, b, s"},
         "TRACE_0 names no layer of the stack-up (\"s\")"},
    };
    orvtest::TempDir dir;
    for (const auto& c : cases) {
        TStackup s(dir.Write("bad.fsv", StackupText(c.layers, c.traces)));
        EXPECT_EQ(s.LayerCount(), 0) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
        std::vector<std::string> lines = {"kept"};
        // Trying to write after a failed load must leave the lines alone and keep the load's
        // error, which says more than a message about missing layers would.
        EXPECT_FALSE(s.WriteSolverInput(lines)) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{"kept"}) << c.name;
        EXPECT_EQ(s.Error(), c.error) << c.name;
    }
    // Nothing is written under this name. Name() then falls back to "STKUP", and FRFREQ stays
    // empty: its default is filled in only for a file that was read.
    TStackup missing(dir.File("none.fsv"));
    EXPECT_EQ(missing.Name(), "STKUP");
    EXPECT_EQ(missing.LayerCount(), 0);
    EXPECT_EQ(missing.Value(TStackup::FRFREQ), "");
    std::vector<std::string> lines;
    EXPECT_FALSE(missing.WriteSolverInput(lines));
    EXPECT_EQ(missing.Error(), "the stack-up has no layers");
}

// NUM_LAYER and NUM_TRACE are counts up to the bounds of a board's cross-section (layers and
// conductors), checked before the lists are made; the traces' conductors (a pair makes two) are
// held to the conductors' bound, and an entry that a count asks for must be there. Each refusal
// names the setting, the bound and the line.
TEST(FsvrStackup, CountsAreCheckedAgainstTheirBoundBeforeTheListsAreMade)
{
    const std::string layer = "0, S, 1, 5.8e7, x, 1, 0, 10, y, SIGNAL";
    // Swaps one setting in a valid text of one layer and one trace. The searched text has to occur
    // in it, since replace throws std::out_of_range when find returns npos.
    auto withCount = [&](const std::string& from, const std::string& to) {
        std::string t = orvtest::StackupText({layer}, {"0, SE, 5, 1, 8, 0, a, b, S"});
        return t.replace(t.find(from), from.size(), to);
    };
    // Sixteen pairs make exactly 32 conductors and the single trace makes 33. The 17 entries are
    // within NUM_TRACE's own limit, so only the conductor count can refuse them.
    std::vector<std::string> pairs(16, "0, DIFF, 5, 1, 8, 4, a, b, S");
    pairs.push_back("0, SE, 5, 1, 8, 0, a, b, S");
    struct Case {
        const char* name;
        std::string text;
        long line;
        std::string error;
    };
    const Case cases[] = {
        {"negative layer count", withCount("NUM_LAYER = 1", "NUM_LAYER = -3"), 4,
         "NUM_LAYER \"-3\" is not an integer from 0 to 200"},
        {"huge layer count", withCount("NUM_LAYER = 1", "NUM_LAYER = 2000000000"), 4,
         "NUM_LAYER \"2000000000\" is not an integer from 0 to 200"},
        {"one layer over the bound", withCount("NUM_LAYER = 1", "NUM_LAYER = 201"), 4,
         "NUM_LAYER \"201\" is not an integer from 0 to 200"},
        {"a count with text after it", withCount("NUM_LAYER = 1", "NUM_LAYER = 1x"), 4,
         "NUM_LAYER \"1x\" is not an integer from 0 to 200 (text \"x\" after \"1\")"},
        {"an empty count", withCount("NUM_TRACE = 1", "NUM_TRACE ="), 6, "NUM_TRACE \"\" is empty"},
        {"huge trace count", withCount("NUM_TRACE = 1", "NUM_TRACE = 1000001"), 6,
         "NUM_TRACE \"1000001\" is not an integer from 0 to 32"},
        {"a missing trace entry", withCount("NUM_TRACE = 1", "NUM_TRACE = 2"), 6, "TRACE_1 is missing (NUM_TRACE = 2)"},
        {"pairs of more conductors than the bound", orvtest::StackupText({layer}, pairs), 23,
         "the traces up to TRACE_16 make 33 conductors, more than 32"},
        {"a short entry", orvtest::StackupText({"0, S, 1"}, {}), 5, "LAYER_0 has fewer than 10 fields"},
    };
    orvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStackup s(dir.Write("big.fsv", c.text));
        // No partly filled list may remain, even where the layer entry itself was good.
        EXPECT_EQ(s.LayerCount(), 0);
        EXPECT_EQ(s.Error(), c.error);
        EXPECT_EQ(s.ErrorLine(), c.line);
    }
    // At the bound: 32 single-ended traces load, and make a solver input.
    std::vector<std::string> many(32, "0, SE, 5, 1, 8, 0, a, b, S");
    TStackup full(dir.Write("full.fsv", orvtest::StackupText({layer}, many)));
    EXPECT_EQ(full.Error(), "");
    EXPECT_EQ(full.ConductorCount(), 32);
    std::vector<std::string> lines;
    // The traces are 5 wide and 8 apart, a step of 13, so none of them touch and the write has no
    // reason to refuse.
    EXPECT_TRUE(full.WriteSolverInput(lines)) << full.Error();
}

TEST(FsvrStackup, AnOffsetThatDoesNotReadIsRefusedByName)
{
    orvtest::TempDir dir;
    const std::string path =
        dir.Write("o.fsv", StackupText({"0, S, 1, 5.8e7, x, 1, 0, ten, y, SIGNAL"}, {"0, SE, 5, 1, 8, 0, a, b, S"}));
    TStackup s(path);
    // An unreadable OFFSET stops the load, unlike an unreadable EDW, which counts as 0, because
    // every trace on the layer is placed from it.
    EXPECT_EQ(s.LayerCount(), 0);
    EXPECT_EQ(s.Error(), "LAYER_0's OFFSET (field 8) \"ten\" is not a number");
    EXPECT_EQ(s.ErrorLine(), 5);
    // A layer placing its traces by itself throws the text.
    TLayer layer(TLayer::SIGNAL);
    layer.SetValueAt(TLayer::OFFSET, "ten");
    try {
        layer.PlaceTraces();
        FAIL() << "no exception";
    } catch (const std::string& text) {
        // The thrown object is a std::string with just the field's text; the entry and field names
        // seen above are not part of it.
        EXPECT_EQ(text, "ten");
    }
}

// The IBIS parser and checker kit: number syntax, keyword and subparameter syntax, typ/min/max
// columns, the counters and summary of every fault kind, version detection, and files that are
// damaged (truncated, CRLF line ends, version 1).

#include <gtest/gtest.h>

#include "cmlib/ibis/kit/TIbsChecker.h"
#include "cmlib/ibis/kit/ibsNumber.h"
#include "common/TempDir.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ORV;

namespace {

// Messages written to a memory stream.
struct TCapture {
    // The stream keeps the addresses of buf and size and writes through them, so both are
    // declared, and therefore initialised, before f. With f first, their initialisers would run
    // after open_memstream and overwrite what the stream had stored. The object must also stay
    // where it is while the stream is open.
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    ~TCapture()
    {
        // The stream is closed before the buffer is freed, because closing still writes to that
        // buffer. Memory from open_memstream belongs to the caller, hence the free. A stream that
        // did not open is skipped, as fclose takes no null pointer, while free of a null pointer
        // does nothing.
        if (f)
            std::fclose(f);
        std::free(buf);
    }
    std::string Text()
    {
        // A memory stream brings buf and size up to date on a flush or close, so reading them
        // without the flush could give old text or none. The stream stays open: a later call
        // returns the earlier text plus whatever was written since.
        std::fflush(f);
        return std::string(buf, size);
    }
};

const char* kHead =
    "[IBIS Ver] 3.2\n"
    "[File Name] t.ibs\n"
    "[Component] CHIP\n"
    "[Manufacturer] Nobody\n"
    "[Package]\n"
    "R_pkg 0.1 NA NA\n"
    "[Pin] signal_name model_name R_pin\n"
    "1 out BUF\n";

const char* kModel =
    "[Model] BUF\n"
    "Model_type Output\n"
    "C_comp 1p 0.9p 1.1p\n"
    "[Voltage Range] 3.3 3.0 3.6\n"
    "[Ramp]\n"
    "dV/dt_r 1/1n NA NA\n"
    "dV/dt_f 1/1n NA NA\n"
    "[Pullup]\n"
    "-1 0.02 NA NA\n"
    "1 -0.02 NA NA\n"
    "[Pulldown]\n"
    "-1 -0.02 NA NA\n"
    "1 0.02 NA NA\n"
    "[End]\n";

// Without an argument this is the smallest complete file used here, one that checks without a
// message. A caller that passes its own model text must bring its own [End], since the head has
// none.
std::string file(const std::string& model = kModel) { return std::string(kHead) + model; }

// text with its first from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match counts, so from must be long enough to be unique. The text "1 0.02 NA
    // NA" also occurs inside "-1 0.02 NA NA" of [Pullup], which comes earlier; tests that mean the
    // last [Pulldown] row therefore search for "1 0.02 NA NA\n[End]".
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A missing piece has already failed the test by now, without stopping it. Returning the text
    // unchanged keeps replace from throwing on npos, so the remaining cases still run.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Runs one check on a text held in memory and keeps the checker with its log, so a test can ask
// for counters, faults, messages and the parse together. The name given to the check is t.ibs,
// which is why expected messages begin with that name.
struct TChecked {
    TIbsChecker checker;
    TCapture log;
    std::string messages;
    explicit TChecked(const std::string& text)
    {
        // The stream has to be set before the check, or the messages of the check would not reach
        // log. The copy in messages is taken right afterwards and does not grow: what the checker
        // prints later, such as its summary, has to be read with log.Text().
        checker.SetMessageStream(log.f);
        checker.CheckText("t.ibs", text);
        messages = log.Text();
    }
    // Needs a parse that is still held: after PrintSummary, or after a check that kept none,
    // Current() is null and this must not be called. An index past the last model throws from
    // at(), which the test framework reports as a failure.
    const TIbsModel& Model(size_t i = 0) const { return checker.Current()->models.at(i); }
};

} // namespace

// The number reader takes a decimal number, an optional scale letter and trailing unit letters.
// Case matters in the scale letter: 2M is 2e6 and 2m is 2e-3. Letters that form no scale are read
// as a unit, so 1K is 1 and the bare exponent mark in 1e leaves 1. Digits after the letters, as in
// 3V3 or 0x10, reject the whole word.
TEST(IbsNumber, ScaleSuffixesUnitsAndRejects)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5nH", true, 1.5e-9}, {"50ohm", true, 50.0},  {"3.3V", true, 3.3},
        {"2M", true, 2e6},       {"2m", true, 2e-3},     {"2mA", true, 2e-3},
        {"1k", true, 1e3},       {"1K", true, 1.0},      {"4u", true, 4e-6},
        {"7f", true, 7e-15},     {"2T", true, 2e12},     {"3G", true, 3e9},
        {"-0.5p", true, -0.5e-12}, {".5", true, 0.5},    {"5.", true, 5.0},
        {"+2", true, 2.0},       {"1e3", true, 1e3},     {"1.0E-3V", true, 1e-3},
        {"1e", true, 1.0},       {"2.5e-3n", true, 2.5e-12}, {"0x10", false, 0},
        {"", false, 0},          {"abc", false, 0},      {"1.2.3", false, 0},
        {"1x2", false, 0},       {"--1", false, 0},      {"e5", false, 0},
        {"1e999", false, 0},     {"NA", false, 0},       {".", false, 0},
        {"1/2", false, 0},       {"1,5", false, 0},      {"3V3", false, 0},
    };
    for (const Case& c : cases) {
        // The start value is one that no case expects, so the check in the else branch below shows
        // that a rejected text leaves the output untouched.
        double v = -99.0;
        EXPECT_EQ(bool(gReadReal(c.text, v, ibsNumberPolicy())), c.ok) << c.text;
        // Scaling by a suffix can round in the last digits, so the tolerance is relative: for 2e6
        // it is 2e-9, for 7e-15 it is 7e-30. One absolute tolerance would be either too strict for
        // the large values or meaningless for the small ones.
        if (c.ok)
            EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-15) << c.text;
        else
            EXPECT_EQ(v, -99.0) << c.text;
    }
    // Both halves of a ratio take scale suffixes of their own: 1.98/0.5n gives 1.98 and 0.5e-9.
    // The two values are checked before the loop over bad texts, which passes the same variables
    // again and looks at the result alone.
    double a = 0, b = 0;
    EXPECT_TRUE(ibsParseRatio("1.98/0.5n", a, b));
    EXPECT_DOUBLE_EQ(a, 1.98);
    EXPECT_DOUBLE_EQ(b, 0.5e-9);
    for (const char* bad : {"1.98", "/0.5n", "1/", "1/2/3", "a/1n"})
        EXPECT_FALSE(ibsParseRatio(bad, a, b)) << bad;
    // NA matches in any case but as a whole word, so NAN is not taken for a column without a
    // value.
    EXPECT_TRUE(ibsIsNA("NA"));
    EXPECT_TRUE(ibsIsNA("na"));
    EXPECT_FALSE(ibsIsNA("NAN"));
}

TEST(IbsKit, KeywordsIgnoreCaseAndTreatBlankAndUnderscoreAlike)
{
    TChecked c(file("[model] BUF\nmodel_TYPE output\nc_comp 1p 1p 1p\n"
                    "[VOLTAGE_range] 3.3 3.0 3.6\n[Pull__Down]\n"  // not a keyword of ours
                    "[pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n"
                    "[PULLUP]\n-1 0.02 NA NA\n1 -0.02 NA NA\n[ramp]\ndv/dt_r 1/1n NA NA\ndv/dt_f 1/1n NA NA\n"
                    "[Rising_Waveform]\nR_fixture = 50\n0 0 0 0\n1n 1.65 NA NA\n"
                    "[falling waveform]\nV_fixture=3.3\n0 3.3 NA NA\n1n 1.65 NA NA\n[END]\n"));
    EXPECT_EQ(c.checker.Errors(), 0) << c.messages;
    EXPECT_EQ(c.checker.Warnings(), 1) << c.messages;  // [Pull  Down]
    EXPECT_NE(c.messages.find("WARNING (t.ibs, line 13) - [Model] BUF: unknown keyword [pull down]"),
              std::string::npos)
        << c.messages;
    const TIbsModel& m = c.Model();
    // Matching ignores case, but the value is kept as the file wrote it, here in lower case. Code
    // that compares modelType has to allow for that.
    EXPECT_EQ(m.modelType, "output");
    EXPECT_TRUE(m.voltageRange.present);
    EXPECT_EQ(m.pulldown.rows.size(), 2u);
    // The sizes are asserted, not just expected, because the lines below index element 0 and would
    // read past the end of an empty vector.
    ASSERT_EQ(m.rising.size(), 1u);
    ASSERT_EQ(m.falling.size(), 1u);
    EXPECT_EQ(m.rising[0].rFixture.value, 50.0);
    EXPECT_EQ(m.falling[0].vFixture.value, 3.3);
    EXPECT_DOUBLE_EQ(m.rising[0].rows[1].x, 1e-9);
}

// A value carries a flag telling whether it was given, and NA leaves that flag false. The same
// rule is followed through triples, single values, ratios and table rows. Two values also show
// where data may stand: [Pullup Reference] has its triple on the line after the keyword, the
// ranges on the same line.
TEST(IbsKit, TypMinMaxColumnsAndNA)
{
    TChecked c(file("[Model] BUF\nModel_type I/O\nC_comp 2p NA 3p\nVinl = 0.8V\nVinh = NA\n"
                    "[Voltage Range] 3.3V NA 3.6V\n[Temperature Range] NA 0 100\n"
                    "[Pullup Reference]\n3.3 3.0 3.6\n"
                    "[Ramp]\ndV/dt_r 1.98/0.5n NA 2.2/0.4n\ndV/dt_f NA 1.5/0.7n NA\nR_load = 75\n"
                    "[Pullup]\n| V I(typ) I(min) I(max)\n-1 0.02 NA 0.03\n0 0 0 0\n"
                    "[Pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n"
                    "[Model Spec]\n| sub typ min max\nVinh 2.0 1.9 NA\nVmeas 1.5 NA NA\n"
                    "[End]\n"));
    // IBIS allows NA in the min and max columns only.
    EXPECT_EQ(c.checker.Errors(), 1) << c.messages;
    EXPECT_NE(c.messages.find("(t.ibs, line 20) - [Model] BUF: dV/dt_f typ column is NA"), std::string::npos) << c.messages;
    const TIbsModel& m = c.Model();
    struct Col {
        const char* what;
        TIbsValue v;
        bool given;
        double value;
    };
    // A ratio is split into two triples, dV and dt, that share the NA of their column: "1.98/0.5n
    // NA 2.2/0.4n" gives dvRise 1.98 and dtRise 0.5e-9 in typ, nothing in min, and 0.4e-9 as the
    // max of dtRise.
    const Col cols[] = {
        {"C_comp typ", m.cComp.typ, true, 2e-12},   {"C_comp min", m.cComp.min, false, 0},
        {"C_comp max", m.cComp.max, true, 3e-12},   {"Vinl", m.vinl, true, 0.8},
        {"Vinh", m.vinh, false, 0},                 {"range typ", m.voltageRange.typ, true, 3.3},
        {"range min", m.voltageRange.min, false, 0}, {"range max", m.voltageRange.max, true, 3.6},
        {"temp typ", m.temperatureRange.typ, false, 0},
        {"pullup ref min (next line)", m.pullupReference.min, true, 3.0},
        {"dV rise typ", m.ramp.dvRise.typ, true, 1.98}, {"dt rise typ", m.ramp.dtRise.typ, true, 0.5e-9},
        {"dV rise min", m.ramp.dvRise.min, false, 0},   {"dt rise max", m.ramp.dtRise.max, true, 0.4e-9},
        {"dV fall typ", m.ramp.dvFall.typ, false, 0},   {"dt fall min", m.ramp.dtFall.min, true, 0.7e-9},
        {"R_load", m.ramp.rLoad, true, 75.0},
        {"pullup row 0 min", m.pullup.rows.at(0).min, false, 0},
        {"pullup row 0 max", m.pullup.rows.at(0).max, true, 0.03},
    };
    for (const Col& col : cols) {
        EXPECT_EQ(col.v.given, col.given) << col.what;
        // The number is compared only where one was given, so the 0 written in the NA cases is a
        // filler and says nothing about what the field holds.
        if (col.given)
            EXPECT_NEAR(col.v.value, col.value, 1e-15 * std::fabs(col.value)) << col.what;
    }
    // The lookup ignores case and searches [Model Spec] alone. Vinl was given as a subparameter of
    // the model itself, yet ModelSpec("Vinl") finds nothing. The first call is asserted because
    // the next two lines dereference the pointer.
    ASSERT_NE(m.ModelSpec("VINH"), nullptr);
    EXPECT_EQ(m.ModelSpec("vinh")->min.value, 1.9);
    EXPECT_FALSE(m.ModelSpec("Vinh")->max.given);
    EXPECT_EQ(m.ModelSpec("Vinl"), nullptr);
}

// Once the comment character is #, the | is ordinary text. That turns "[Model] BUF | old comment"
// into a name followed by further words, and "Vinh = 2.0 |x" into two values where one is allowed,
// so Vinh is refused and stays not given.
TEST(IbsKit, CommentCharChangesForTheRestOfTheFile)
{
    std::string text = file("[Model] BUF | old comment\nModel_type Input\nC_comp 1p 1p 1p\n"
                            "Vinl = 0.8 # a comment now\n"
                            "Vinh = 2.0 |x\n"
                            "# a whole comment line\n"
                            "[Comment_Char] a_char\n"
                            "[End]\n");
    text.insert(text.find('\n') + 1, "[Comment Char] #_char\n");
    TChecked c(text);
    EXPECT_EQ(c.checker.Errors(), 2) << c.messages;  // Vinh's extra column, the bad char
    EXPECT_TRUE(c.Model().vinl.given);
    EXPECT_FALSE(c.Model().vinh.given);
    EXPECT_EQ(c.Model().name, "BUF");  // "| old comment" is a second word, not a comment
    EXPECT_NE(c.messages.find("(t.ibs, line 14) - [Model] BUF: Vinh needs one value, found 2"), std::string::npos)
        << c.messages;
    EXPECT_NE(c.messages.find("(t.ibs, line 16) - [Model] BUF: [Comment Char] needs"), std::string::npos)
        << c.messages;
}

// Every fault kind: its counters, the line its message names and the summary.
TEST(IbsKit, FaultsAreCountedWithFileAndLine)
{
    struct Case {
        const char* name;
        std::string text;
        long errors, warnings, cautions;
        const char* message;  // expected within the log, with its line
        const char* summary;
    };
    const std::string noSub = "[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p\n"
                              "[Add Submodel]\nBH Non-Driving\n[End]\n";
    const std::string withSub = noSub.substr(0, noSub.size() - 6) +
                                "[Submodel] bh\nSubmodel_type Bus_hold\n[End]\n";
    const Case cases[] = {
        {"clean", file(), 0, 0, 0, nullptr, "\nFile Passed\n"},
        {"number", file("[Model] BUF\nModel_type Input\nC_comp p1 1p 1p\n[End]\n"), 1, 0, 0,
         "ERROR (t.ibs, line 11) - [Model] BUF: C_comp typ \"p1\" is not a number",
         "\nBugs    : 0\nErrors  : 1\n\nFile Failed\n"},
        {"number in a table", file("[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p\n"
                                   "[Pullup]\n0 0 0 0\n1,0 1 NA NA\n[End]\n"),
         1, 0, 0, "(t.ibs, line 14) - [Model] BUF: [Pullup] voltage \"1,0\" is not a number (text \",0\" after \"1\")", nullptr},
        {"no [IBIS Ver]", file().substr(15), 1, 0, 0, "missing [IBIS Ver]", nullptr},
        {"[IBIS Ver] not first", "[File Name] t.ibs\n" + file(), 1, 0, 0,
         "(t.ibs, line 2) - [IBIS Ver] must be the first keyword", nullptr},
        {"no [Component]", "[IBIS Ver] 4.2\n" + std::string(kModel), 1, 0, 0,
         "ERROR (t.ibs, line 15) - missing [Component]", nullptr},
        // Its [Pin] row names a model that is not there either.
        {"no [Model]", std::string(kHead) + "[End]\n", 2, 0, 0, "missing [Model]", nullptr},
        {"no Model_type", file("[Model] BUF\nC_comp 1p 1p 1p\n[End]\n"), 1, 0, 0,
         "(t.ibs, line 9) - [Model] BUF has no Model_type", nullptr},
        {"bad Model_type", file("[Model] BUF\nModel_type Outpt\nC_comp 1p 1p 1p\n[End]\n"), 1, 0, 0,
         "(t.ibs, line 10) - [Model] BUF: unknown Model_type Outpt", nullptr},
        {"no C_comp", file("[Model] BUF\nModel_type Input\n[End]\n"), 1, 0, 0,
         "(t.ibs, line 9) - [Model] BUF has no C_comp", nullptr},
        {"series needs no C_comp", file("[Model] BUF\nModel_type Series\n[R Series] 1 1 1\n[End]\n"),
         0, 0, 0, nullptr, nullptr},
        {"row column count", file("[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p\n"
                                  "[Pulldown]\n0 0 0\n1 1 1 1\n[End]\n"),
         1, 0, 0, "(t.ibs, line 13) - [Model] BUF: table row needs 4 columns, found 3", nullptr},
        {"triple column count", file("[Model] BUF\nModel_type Input\nC_comp 1p 1p\n[End]\n"), 1, 0,
         0, "(t.ibs, line 11) - [Model] BUF: typ, min and max expected, found 2 values", nullptr},
        {"[Add Submodel] without [Submodel]", file(noSub), 1, 0, 0,
         "(t.ibs, line 13) - [Model] BUF: [Add Submodel] names BH, which no [Submodel] defines", nullptr},
        // Submodel names, as model names, match in any case.
        {"[Add Submodel] names its [Submodel] in another case", file(withSub), 0, 0, 0, nullptr, nullptr},
        {"unknown keyword and subparameter",
         file("[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p\nFoo 1\n[Bar]\n1 2\n[End]\n"), 0, 2,
         0, "WARNING (t.ibs, line 12) - [Model] BUF: unknown subparameter Foo ignored",
         "\nBugs    : 0\nWarnings: 2\n\nFile Passed\n"},
        {"line of 121 characters",
         file("[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p" + std::string(107, ' ') +
              "\n[End]\n"),
         0, 0, 1, "CAUTION (t.ibs, line 11) - [Model] BUF: line longer than 120 characters",
         "Cautions: 1\n\nFile Passed\n"},
        {"no [End]", file("[Model] BUF\nModel_type Input\nC_comp 1p 1p 1p\n"), 1, 0, 0,
         "ERROR (t.ibs, line 11) - file ends without [End]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(c.text);
        // The bug counter is apart from the faults of the file: however damaged the input, it has
        // to stay 0, while errors, warnings and cautions are compared exactly so that one fault
        // cannot quietly count twice.
        EXPECT_EQ(k.checker.Bugs(), 0);
        EXPECT_EQ(k.checker.Errors(), c.errors) << k.messages;
        EXPECT_EQ(k.checker.Warnings(), c.warnings) << k.messages;
        EXPECT_EQ(k.checker.Cautions(), c.cautions) << k.messages;
        if (c.message)
            EXPECT_NE(k.messages.find(c.message), std::string::npos) << k.messages;
        // When a summary is given it is compared whole. The expected texts leave out the lines of
        // kinds that did not occur, and a clean file yields just the verdict.
        if (c.summary)
            EXPECT_EQ(k.checker.Summary(), c.summary);
        // The verdict depends on errors alone: the cases with two warnings or with one caution
        // still end in File Passed.
        EXPECT_NE(k.checker.Summary().find(c.errors ? "\nFile Failed\n" : "\nFile Passed\n"),
                  std::string::npos);
    }
}

// PrintSummary ends a check: it writes the summary to the message stream and lets the parse go.
// Whatever a caller needs from Current() has to be taken before that call, as the pointer is null
// afterwards.
TEST(IbsKit, SummaryGoesToTheStreamAndReleasesTheParse)
{
    TChecked c(file("[Model] BUF\nModel_type Input\nC_comp .x 1p 1p\n[End]\n"));
    ASSERT_NE(c.checker.Current(), nullptr);
    c.checker.PrintSummary();
    EXPECT_EQ(c.checker.Current(), nullptr);
    // The log is read again here because c.messages was copied before the summary was printed.
    const std::string log = c.log.Text();
    const std::string tail = "\nBugs    : 0\nErrors  : 1\n\nFile Failed\n";
    // This has to hold before the next line, where the difference of the two unsigned sizes would
    // otherwise wrap round to a huge start position and make substr throw. It also shows that
    // something, the message of the bad number, stands before the summary.
    ASSERT_GT(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// Sections nest by what was opened last. [R Series] and the series tables go to the [On] or [Off]
// state they follow, another [Series MOSFET] starts a new element with its own Vds and rows, and
// [Pullup] after a [Submodel] fills that submodel, not the model before it.
TEST(IbsKit, TablesSeriesStatesAndSubmodels)
{
    TChecked c(file(
        "[Model Selector] BUF\nSW the switch\nDRV the driver\n"
        "[Model] SW\nModel_type Series_switch\n"
        "[On]\n[R Series] 5 4 6\n[Series Current]\n-1 -0.1 NA NA\n1 0.1 NA NA\n"
        "[Series MOSFET]\nVds = 1.0\n0 0 0 0\n1 0.01 NA NA\n"
        "[Series MOSFET]\nVds = 2.0\n0 0 0 0\n"
        "[Off]\n[R Series] 1M NA NA\n"
        "[Model] DRV\nModel_type I/O\nC_comp 1p 1p 1p\nPolarity Inverting\nEnable Active-Low\n"
        "[Driver Schedule]\n| Model_name Rise_on_dly Rise_off_dly Fall_on_dly Fall_off_dly\n"
        "SW 1n NA 2n NA\n"
        "[Add Submodel]\nBH Non-Driving\nDC All\n"
        "[Submodel] BH\nSubmodel_type Bus_hold\n"
        "[Submodel Spec]\nV_trigger_r 2.0 NA NA\nV_trigger_f 0.8 NA NA\nOff_delay 1n 2n 3n\n"
        "[Pullup]\n0 0 0 0\n1 1m NA NA\n"
        "[Submodel] DC\nSubmodel_type Dynamic_clamp\n"
        "[POWER Pulse Table]\n0 0 NA NA\n1n 0.5 NA NA\n"
        "[GND Pulse Table]\n0 0 NA NA\n"
        "[End]\n"));
    // The later checks index models, tables and submodels freely, so a text that did not parse
    // cleanly ends the test here with the messages printed. SW also has no C_comp, which is
    // accepted for a Series_switch.
    ASSERT_EQ(c.checker.Errors(), 0) << c.messages;
    ASSERT_EQ(c.checker.Warnings(), 0) << c.messages;
    const TIbsModel& sw = c.Model(0);
    EXPECT_TRUE(sw.on.present);
    EXPECT_EQ(sw.on.rSeries.typ.value, 5.0);
    EXPECT_EQ(sw.on.seriesCurrent.rows.size(), 2u);
    ASSERT_EQ(sw.on.mosfets.size(), 2u);
    EXPECT_EQ(sw.on.mosfets[1].vds.value, 2.0);
    EXPECT_EQ(sw.on.mosfets[0].rows.size(), 2u);
    EXPECT_EQ(sw.off.rSeries.typ.value, 1e6);
    // In a model split into [On] and [Off], the series values live in those two parts; the plain
    // series part stays absent, so code that reads it has to look at the states as well.
    EXPECT_FALSE(sw.series.present);
    const TIbsModel& d = c.Model(1);
    EXPECT_EQ(d.polarity, "Inverting");
    EXPECT_EQ(d.enable, "Active-Low");
    ASSERT_EQ(d.driverSchedule.size(), 1u);
    EXPECT_EQ(d.driverSchedule[0].model, "SW");
    // The four delays are read by position: "SW 1n NA 2n NA" sets Rise_on to 1e-9 and leaves
    // Rise_off not given. NA is allowed in the first delay columns here too, unlike the typ column
    // of a table.
    EXPECT_EQ(d.driverSchedule[0].riseOnDelay.value, 1e-9);
    EXPECT_FALSE(d.driverSchedule[0].riseOffDelay.given);
    ASSERT_EQ(d.addSubmodels.size(), 2u);
    EXPECT_EQ(d.addSubmodels[1].mode, "All");
    const auto& subs = c.checker.Current()->submodels;
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].submodelType, "Bus_hold");
    EXPECT_DOUBLE_EQ(subs[0].offDelay.max.value, 3e-9);
    EXPECT_EQ(subs[0].pullup.rows.size(), 2u);
    EXPECT_EQ(subs[1].powerPulse.rows.size(), 2u);
    EXPECT_EQ(subs[1].gndPulse.rows.size(), 1u);
}

// A carriage return left on a line would stick to its last word, turning Output into a type that
// does not exist or NA into a bad number. Comparing the counters, a name and a table value shows
// that it is dropped in all of these places.
TEST(IbsKit, CrlfLineEndsReadTheSame)
{
    std::string crlf;
    for (char ch : file()) {
        // Puts a carriage return before each line feed, so the text has the same lines and the
        // same words as the original and nothing but the line ends differs.
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    TChecked unix(file()), dos(crlf);
    EXPECT_EQ(dos.checker.Errors(), 0) << dos.messages;
    EXPECT_EQ(dos.checker.Warnings(), 0) << dos.messages;
    EXPECT_EQ(dos.Model().modelType, "Output");
    ASSERT_EQ(dos.Model().pulldown.rows.size(), 2u);
    EXPECT_EQ(dos.Model().pulldown.rows[1].typ.value, unix.Model().pulldown.rows[1].typ.value);
    // Version detection reads the text apart from the full parse, so the line ends are tried there
    // as well.
    EXPECT_EQ(TIbsChecker::DetectVersionText(crlf).major, 3);
}

TEST(IbsKit, TruncatedFileKeepsWhatItRead)
{
    const std::string whole = file();
    // Cut inside the last table row and at every byte before it: never a bug, always a verdict.
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        // Starts with the empty text and stops before the cut that would take away nothing but the
        // line end after [End]. All shorter texts lack something, if only the last character of
        // [End], so at least one error or warning is due each time.
        TChecked c(whole.substr(0, n));
        EXPECT_EQ(c.checker.Bugs(), 0) << n;
        EXPECT_GT(c.checker.Errors() + c.checker.Warnings(), 0) << n;
    }
    // The last match is the second row of [Pulldown]. Four characters of it are kept, "1 0.",
    // which reads as two columns instead of four. That is the first error and the missing [End]
    // the second; the incomplete row is not stored, so one row remains.
    const size_t cut = whole.rfind("1 0.02");
    TChecked c(whole.substr(0, cut + 4));
    EXPECT_EQ(c.checker.Errors(), 2) << c.messages;  // the cut row, no [End]
    EXPECT_NE(c.messages.find("file ends inside [Pulldown], without [End]"), std::string::npos) << c.messages;
    EXPECT_EQ(c.checker.Warnings(), 0) << c.messages;
    EXPECT_EQ(c.Model().pulldown.rows.size(), 1u);
}

// Detection looks for [IBIS Ver] as the first keyword, passing over comments, blank lines and
// plain text. It gives major 0 when another keyword comes first or when the version is missing or
// not one it knows; 10.0 is not mistaken for version 1.
TEST(IbsKit, VersionDetection)
{
    struct Case {
        const char* name;
        std::string text;
        int major;
        unsigned long lines;
    };
    const Case cases[] = {
        {"3.2", file(), 3, 1},
        {"after comments", "| made by hand\n\n  \n[IBIS_VER]   5.1  | comment\n", 5, 4},
        {"version 1", "[IBIS Ver] 1.1\n", 1, 1},
        {"version 6 is not known", "[IBIS Ver] 6.0\n", 0, 1},
        {"two digits", "[IBIS Ver] 10.0\n", 0, 1},
        {"not first", "[File Name] x\n[IBIS Ver] 3.2\n", 0, 1},
        {"no version text", "[IBIS Ver]\n", 0, 1},
        {"no keyword", "just text\nmore\n", 0, 2},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        TIbsVersion v = TIbsChecker::DetectVersionText(c.text);
        EXPECT_EQ(v.major, c.major) << c.name;
        EXPECT_EQ(v.lines, c.lines) << c.name;
    }
    orvtest::TempDir tmp;
    // A file that does not exist is told by opened being false, not by the version alone, since
    // major is 0 for unknown versions too. For the directory below just the line count is checked;
    // whether it counts as opened is not fixed by this test.
    TIbsVersion missing = TIbsChecker::DetectVersion(tmp.File("none.ibs"));
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.lines, 0u);
    TIbsVersion dir = TIbsChecker::DetectVersion(tmp.Path());
    EXPECT_EQ(dir.lines, 0u);
}

TEST(IbsKit, VersionOneCheckKeepsNoParse)
{
    orvtest::TempDir tmp;
    std::string text = file();
    // The first "3.2" in the text is the version itself, so the rest of the file stays as it was
    // and still has to check without errors.
    text.replace(text.find("3.2"), 3, "1.1");
    const std::string path = tmp.Write("v1.ibs", text);
    TIbsChecker k;
    EXPECT_EQ(TIbsChecker::DetectVersion(path).major, 1);
    // CheckVersion1 gives a verdict and leaves no parse behind, whereas Check on the same file and
    // the same checker keeps one. Code that needs the models must therefore go through Check, even
    // for a version 1 file.
    EXPECT_TRUE(k.CheckVersion1(path));
    EXPECT_EQ(k.Errors(), 0);
    EXPECT_EQ(k.Current(), nullptr);
    EXPECT_TRUE(k.Check(path));
    ASSERT_NE(k.Current(), nullptr);
    EXPECT_EQ(k.Current()->models.size(), 1u);
    // A check that cannot read its file also drops the parse of the check before it, so stale
    // models are not mistaken for those of the new path.
    EXPECT_FALSE(k.Check(tmp.File("absent.ibs")));
    EXPECT_EQ(k.Current(), nullptr);
    EXPECT_FALSE(k.CheckVersion1(tmp.File("absent.ibs")));
}

// Seed and crash inputs of the kit's fuzz target are checked without a bug.
TEST(IbsKit, FuzzInputsReplay)
{
    // Counts the inputs actually replayed. Missing folders are skipped without a failure, so
    // without this count a wrong source path would let the test pass having checked nothing.
    int seen = 0;
    for (const char* sub : {"seeds", "crashes"}) {
        const std::string dir = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/cmlib/" + sub + "/IbsKit";
        DIR* d = opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            // Leaves out the entries . and .. that readdir returns, and hidden files with them.
            if (e->d_name[0] == '.')
                continue;
            const std::string text = orvtest::ReadFile(dir + "/" + e->d_name);
            TIbsChecker k;
            k.CheckText(e->d_name, text);
            // These inputs may be broken in any way, so errors and warnings are not looked at; the
            // test asks that the checker gets through them without counting a bug of its own.
            EXPECT_EQ(k.Bugs(), 0) << e->d_name;
            ++seen;
        }
        closedir(d);
    }
    EXPECT_GT(seen, 0);
}

// IBIS 5.0 lets a model give its die capacitance split by rail (C_comp_pullup, C_comp_pulldown,
// C_comp_power_clamp, C_comp_gnd_clamp) in place of C_comp; a vendor DDR4 file does so for
// every model.
TEST(IbsKit, SplitCCompOfIbis5)
{
    std::string model = kModel;
    // Must match the C_comp line of kModel to the character. If it does not, find returns npos and
    // replace throws, which fails the test at once.
    const std::string plain = "C_comp 1p 0.9p 1.1p\n";
    model.replace(model.find(plain), plain.size(), "C_comp_pullup 0.5p NA NA\nC_comp_pulldown 0.5p 0.4p 0.6p\n");
    TChecked c(file(model));
    EXPECT_EQ(c.checker.Errors(), 0) << c.messages;
    EXPECT_EQ(c.checker.Warnings(), 0) << c.messages;
    const TIbsModel& m = c.Model();
    // The parts are kept in fields of their own and are not added up into cComp, which stays
    // absent. The model still passes without C_comp because parts are given; a part not written,
    // such as the one for the power clamp, is absent as well.
    EXPECT_FALSE(m.cComp.present);
    EXPECT_DOUBLE_EQ(m.cCompPullup.typ.value, 0.5e-12);
    EXPECT_FALSE(m.cCompPullup.min.given);
    EXPECT_DOUBLE_EQ(m.cCompPulldown.max.value, 0.6e-12);
    EXPECT_FALSE(m.cCompPowerClamp.present);
    EXPECT_FALSE(m.cCompGndClamp.present);
}

// Files that IBIS forbids and that the device cannot simulate: each is an error naming the file
// and the line where the fault is (the model's line for what the model lacks).
TEST(IbsKit, BrokenFilesAreErrorsWithTheirLine)
{
    // Removes the first match of a part and, like replaced, returns the text unchanged after
    // recording a failure when the part is not there. Removed lines shift those below them:
    // without the [Component] line the file has 21 lines, so that is the line the error names.
    auto without = [](std::string text, const std::string& part) {
        const size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return at == std::string::npos ? text : text.erase(at, part.size());
    };
    const std::string whole = file();
    const std::string pullup = "[Pullup]\n-1 0.02 NA NA\n1 -0.02 NA NA\n";
    const std::string pulldown = "[Pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n";
    const std::string ramp = "[Ramp]\ndV/dt_r 1/1n NA NA\ndV/dt_f 1/1n NA NA\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"no [Component]", without(whole, "[Component] CHIP\n"), "(t.ibs, line 21) - missing [Component]"},
        {"no [Manufacturer]", without(whole, "[Manufacturer] Nobody\n"),
         "(t.ibs, line 3) - [Component] CHIP has no [Manufacturer]"},
        {"no [Package]", without(whole, "[Package]\nR_pkg 0.1 NA NA\n"),
         "(t.ibs, line 3) - [Component] CHIP has no [Package]"},
        {"no [Pin]", without(whole, "[Pin] signal_name model_name R_pin\n1 out BUF\n"),
         "(t.ibs, line 3) - [Component] CHIP has no [Pin]"},
        {"[Pin] names a model not defined", replaced(whole, "1 out BUF\n", "1 out BUF\n2 in RCV\n3 vdd POWER\n"),
         "(t.ibs, line 9) - [Pin] names model RCV, which the file does not define"},
        {"NA in a typ column", replaced(whole, "1 0.02 NA NA\n[End]", "1 NA 0.01 NA\n[End]"),
         "(t.ibs, line 21) - [Model] BUF: [Pulldown] row of 1 has NA in its typ column"},
        {"NA in typ of C_comp", replaced(whole, "C_comp 1p", "C_comp NA"), "(t.ibs, line 11) - [Model] BUF: C_comp typ column is NA"},
        {"NA in typ of [Voltage Range]", replaced(whole, "Range] 3.3", "Range] NA"),
         "(t.ibs, line 12) - [Model] BUF: [Voltage Range] typ column is NA"},
        {"Output without [Pullup]", without(whole, pullup),
         "(t.ibs, line 9) - [Model] BUF of Model_type Output has no [Pullup]"},
        {"Output without [Pulldown]", without(whole, pulldown),
         "(t.ibs, line 9) - [Model] BUF of Model_type Output has no [Pulldown]"},
        {"Open_drain without [Pulldown]", replaced(without(whole, pulldown), "Output", "Open_drain"),
         "(t.ibs, line 9) - [Model] BUF of Model_type Open_drain has no [Pulldown]"},
        {"I/O without [Pullup]", replaced(without(whole, pullup), "Output", "I/O"),
         "(t.ibs, line 9) - [Model] BUF of Model_type I/O has no [Pullup]"},
        {"Output without [Ramp]", without(whole, ramp), "(t.ibs, line 9) - [Model] BUF of Model_type Output has no [Ramp]"},
        {"empty [Pulldown]", replaced(whole, pulldown, "[Pulldown]\n"), "(t.ibs, line 19) - [Model] BUF: [Pulldown] has no rows"},
        {"empty [Rising Waveform]", replaced(whole, "[End]", "[Rising Waveform]\nR_fixture = 50\n[End]"),
         "(t.ibs, line 22) - [Model] BUF: [Rising Waveform] has no rows"},
        {"[Voltage Range] 0 0 0", replaced(whole, "Range] 3.3 3.0 3.6", "Range] 0 0 0"),
         "(t.ibs, line 12) - [Model] BUF: [Voltage Range] of 0 V"},
        {"I-V voltages not in order", replaced(whole, "1 0.02 NA NA\n[End]", "1 0.02 NA NA\n0.5 0.01 NA NA\n[End]"),
         "(t.ibs, line 22) - [Model] BUF: voltage 0.5 does not follow 1 in [Pulldown]"},
        {"I-V voltage repeated", replaced(whole, "[Pulldown]\n-1 -0.02", "[Pulldown]\n-1 -0.03 NA NA\n-1 -0.02"),
         "(t.ibs, line 21) - [Model] BUF: voltage -1 does not follow -1 in [Pulldown]"},
        {"V-T times going back",
         replaced(whole, "[End]", "[Falling Waveform]\nV_fixture = 0\n0 3.3 NA NA\n2n 1 NA NA\n1n 0 NA NA\n[End]"),
         "(t.ibs, line 26) - [Model] BUF: time 1e-09 does not follow 2e-09 in [Falling Waveform]: times must increase"},
        {"cut inside a table", whole.substr(0, whole.rfind("1 0.02") + 7),
         "(t.ibs, line 21) - file ends inside [Pulldown], without [End]"},
        {"no [End]", without(whole, "[End]\n"), "(t.ibs, line 21) - file ends inside [Pulldown], without [End]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(c.text);
        // One cut can cause several errors, such as a table row that is incomplete in a file
        // without [End], so the count is only required to be above zero. The ERROR prefix in the
        // search makes sure the fault was not reported as a mere warning.
        EXPECT_GT(k.checker.Errors(), 0) << k.messages;
        EXPECT_NE(k.messages.find(std::string("ERROR ") + c.message), std::string::npos) << k.messages;
        EXPECT_NE(k.checker.Summary().find("\nFile Failed\n"), std::string::npos);
    }
    // Tables in descending voltage are in order; reserved pin names need no model.
    TChecked fine(replaced(replaced(whole, "[Pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n",
                                    "[Pulldown]\n1 0.02 NA NA\n0 0 NA NA\n-1 -0.02 NA NA\n"),
                           "1 out BUF\n", "1 out BUF\n2 vdd POWER\n3 vss gnd\n4 nc NC\n"));
    // The order may run either way as long as it keeps its direction: 1, 0, -1 is as good as -1,
    // 0, 1. POWER, gnd and NC in the model column are reserved words matched in any case, so they
    // are not looked up among the models.
    EXPECT_EQ(fine.checker.Errors(), 0) << fine.messages;
}

// A [Model Selector] offers models that [Model] keywords define; an entry naming no model, the
// selector itself or another selector, and a selector without entries are errors with the line
// of the entry (of the selector when it has none), owned by the selector.
TEST(IbsKit, ModelSelectorEntriesNameModels)
{
    const std::string second = "[Model] BUF2\nModel_type Input\nC_comp 1p NA NA\n";
    auto withSelectors = [&](const std::string& selectors) {
        std::string text = file();
        text.insert(text.find("[Model] BUF"), selectors);
        return text.insert(text.find("[End]"), second);
    };
    struct Case {
        const char* name;
        std::string selectors;
        long errors;
        const char* message;  // with its line
    };
    const Case cases[] = {
        {"models in any case", "[Model Selector] SEL\nbuf Full strength\nBuf2 Half strength\n", 0, nullptr},
        {"a model that no [Model] defines", "[Model Selector] SEL\nBUF full\nGONE half\n", 1,
         "ERROR (t.ibs, line 11) - [Model Selector] SEL names model GONE, which no [Model] defines"},
        {"itself", "[Model Selector] SEL\nBUF full\nsel again\n", 1,
         "ERROR (t.ibs, line 11) - [Model Selector] SEL names itself, not a [Model]"},
        {"a two-selector cycle", "[Model Selector] A\nB\n[Model Selector] B\nA\n", 2,
         "ERROR (t.ibs, line 12) - [Model Selector] B names [Model Selector] A, not a [Model]"},
        {"no entries", "[Model Selector] SEL\n| none\n", 1,
         "ERROR (t.ibs, line 9) - [Model Selector] SEL offers no model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(withSelectors(c.selectors));
        EXPECT_EQ(k.checker.Errors(), c.errors) << k.messages;
        if (c.message)
            EXPECT_NE(k.messages.find(c.message), std::string::npos) << k.messages;
        // Covers all faults and not just the one whose text is compared, so the second error of
        // the cycle must belong to a selector as well.
        for (const TIbsFault& f : k.checker.Faults())
            EXPECT_EQ(f.owner.kind, TIbsOwner::SELECTOR) << f.text;
    }
    // A [Pin] row may name a selector.
    std::string pinned = withSelectors("[Model Selector] SEL\nBUF full\n");
    // The nine characters replaced are the pin row itself; the selector's own entry still names
    // BUF, so pin, selector and model form one complete chain.
    pinned.replace(pinned.find("1 out BUF"), 9, "1 out SEL");
    EXPECT_EQ(TChecked(pinned).checker.Errors(), 0);
}

// Selectors of many entries and long chains of selectors are checked entry by entry, each fault
// once with its line.
TEST(IbsKit, LargeSelectorsAndChains)
{
    std::string many = "[Model Selector] MANY\n";
    // Half of the entries are written in lower case, so the large table also exercises the lookup
    // that ignores case.
    for (int i = 0; i < 100000; ++i)
        many += (i % 2 ? "BUF entry " : "buf entry ") + std::to_string(i) + "\n";
    std::string text = file();
    TChecked k(text.insert(text.find("[Model] BUF"), many));
    EXPECT_EQ(k.checker.Errors(), 0) << k.messages.substr(0, 400);
    ASSERT_EQ(k.checker.Current()->modelSelectors.at(0).entries.size(), 100000u);

    std::string chain;
    const int n = 10000;
    for (int i = 0; i < n; ++i)
        chain += "[Model Selector] S" + std::to_string(i) + "\n" + (i + 1 < n ? "S" + std::to_string(i + 1) : "BUF") + "\n";
    // The text is built anew because the insert above changed it in place and it still holds the
    // 100000 entries.
    text = file();
    TChecked c(text.insert(text.find("[Model] BUF"), chain));
    EXPECT_EQ(c.checker.Errors(), n - 1);
    EXPECT_NE(c.messages.find("ERROR (t.ibs, line 10) - [Model Selector] S0 names [Model Selector] S1, not a [Model]"),
              std::string::npos);
    EXPECT_NE(c.messages.find("(t.ibs, line 20006) - [Model Selector] S9998 names [Model Selector] S9999"),
              std::string::npos);
}

// Each fault belongs to the file's frame or to the model, submodel or selector it concerns (a
// [Pin] row's to the model it names); an NA typ entry of a table row is marked, and the row
// stays in the parse with typ not given.
TEST(IbsKit, FaultsHaveOwners)
{
    const std::string whole = file();
    struct Case {
        const char* name;
        std::string text;
        TIbsOwner::TKind kind;
        const char* owner;
        bool typGap;
    };
    // Each change is picked to cause exactly one fault, as the loop asserts. A short [Pin] row
    // belongs to the frame because it gets no as far as naming a model, while a complete row
    // naming RCV belongs to RCV, though no such model exists.
    const Case cases[] = {
        {"no [Manufacturer]", replaced(whole, "[Manufacturer] Nobody\n", ""), TIbsOwner::FRAME, "", false},
        {"[IBIS Ver] not first", "[File Name] t.ibs\n" + whole, TIbsOwner::FRAME, "", false},
        {"a short [Pin] row", replaced(whole, "1 out BUF\n", "1 out BUF\n2 in\n"), TIbsOwner::FRAME, "", false},
        {"no [End]", replaced(whole, "[End]\n", ""), TIbsOwner::FRAME, "", false},
        {"keyword without ']'", replaced(whole, "[Model] BUF", "[Notes\n[Model] BUF"), TIbsOwner::FRAME, "", false},
        {"[Pin] names a model not defined", replaced(whole, "1 out BUF\n", "1 out BUF\n2 in RCV\n"),
         TIbsOwner::MODEL, "RCV", false},
        {"number in the model", replaced(whole, "C_comp 1p", "C_comp p1"), TIbsOwner::MODEL, "BUF", false},
        {"NA typ in a row", replaced(whole, "1 0.02 NA NA\n[End]", "1 NA 0.01 0.03\n[End]"), TIbsOwner::MODEL,
         "BUF", true},
        {"submodel table", replaced(whole, "[End]", "[Submodel] SUB\nSubmodel_type Bus_hold\n[Pullup]\n0 0 0 0\n1 p1 0 0\n[End]"),
         TIbsOwner::SUBMODEL, "SUB", false},
        {"selector", replaced(whole, "[Model] BUF", "[Model Selector] SEL\nNONE\n[Model] BUF"), TIbsOwner::SELECTOR,
         "SEL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(c.text);
        // Asserted because the next line takes element 0. Needing exactly one fault also makes
        // sure that a single mistake is not reported again under another owner.
        ASSERT_EQ(k.checker.Faults().size(), 1u) << k.messages;
        const TIbsFault& f = k.checker.Faults()[0];
        EXPECT_EQ(f.owner.kind, c.kind) << f.text;
        EXPECT_EQ(f.owner.name, c.owner) << f.text;
        EXPECT_EQ(f.owner.typGap, c.typGap) << f.text;
        EXPECT_EQ(f.text, k.checker.FirstFault());
        // The check's line names what it concerns.
        if (f.owner.kind != TIbsOwner::FRAME)
            EXPECT_NE(f.text.find(f.owner.name), std::string::npos) << f.text;
    }
    TChecked gap(replaced(whole, "1 0.02 NA NA\n[End]", "1 NA 0.01 0.03\n[End]"));
    // The row "1 NA 0.01 0.03" is kept with its gap, so the table still has two rows and the min
    // and max columns can be used. Code that reads typ from a row has to look at given first.
    const TIbsModel& m = gap.Model();
    ASSERT_EQ(m.pulldown.rows.size(), 2u);
    EXPECT_FALSE(m.pulldown.rows[1].typ.given);
    EXPECT_DOUBLE_EQ(m.pulldown.rows[1].min.value, 0.01);
    // The model lists its gaps itself, so they can be found without going through the fault list.
    // The key is the table's keyword in lower case, and the text is that of the fault without the
    // file and line in front.
    ASSERT_EQ(m.typGaps.size(), 1u);
    EXPECT_EQ(m.typGaps[0].key, "pulldown");
    EXPECT_EQ(m.typGaps[0].line, 21u);
    EXPECT_EQ(m.typGaps[0].text, "[Model] BUF: [Pulldown] row of 1 has NA in its typ column");
}

// Every value a buffer is simulated with has a range; a value outside it, or one that is no finite
// number, is an error of its model naming the line, the quantity and the value as written. The
// ends of each range are inside.
TEST(IbsKit, ValuesOutsideTheirRangeAreErrorsOfTheirModel)
{
    const std::string whole = file();
    const std::string end = "[End]\n";
    auto before = [&](const std::string& extra) { return replaced(whole, end, extra + end); };
    const std::string rising = "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0 NA NA\n1n 1 NA NA\n";
    const std::string sub = "[Add Submodel]\nBH All\n[Submodel] BH\nSubmodel_type Bus_hold\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // from the line on
    };
    // Steps in a table are limited too. In the case with a missing min, the middle row has NA
    // there, so the last row is compared with the first: 1e6 A over 1e-6 V is 1e12 S, above the
    // limit of 1e9 S. Each single value is within its range, the 1M being just at the end of it.
    const Case cases[] = {
        {"negative C_comp", replaced(whole, "C_comp 1p", "C_comp -1p"),
         "line 11) - [Model] BUF: C_comp typ \"-1p\" must be from 0 F to 1e-6 F"},
        {"C_comp of 1e300 F", replaced(whole, "C_comp 1p 0.9p 1.1p", "C_comp 1p 0.9p 1e300"),
         "line 11) - [Model] BUF: C_comp max \"1e300\" must be from 0 F to 1e-6 F"},
        {"C_comp without its unit (2 F)", replaced(whole, "C_comp 1p 0.9p 1.1p", "C_comp 2 NA NA"),
         "line 11) - [Model] BUF: C_comp typ \"2\" must be from 0 F to 1e-6 F"},
        {"a part of C_comp", replaced(whole, "C_comp 1p 0.9p 1.1p", "C_comp_pullup 1p NA NA\nC_comp_gnd_clamp -2p NA NA"),
         "line 12) - [Model] BUF: C_comp_gnd_clamp typ \"-2p\" must be from 0 F to 1e-6 F"},
        {"[Voltage Range] of 5 kV", replaced(whole, "Range] 3.3 3.0 3.6", "Range] 3.3 3.0 5k"),
         "line 12) - [Model] BUF: [Voltage Range] max \"5k\" must be from -1000 V to 1000 V"},
        {"a reference of -2 kV", before("[Pulldown Reference] -2000 NA NA\n"),
         "line 22) - [Model] BUF: [Pulldown Reference] typ \"-2000\" must be from -1000 V to 1000 V"},
        {"Vinh of 10 kV", replaced(whole, "Model_type Output\n", "Model_type Output\nVinh = 10kV\n"),
         "line 11) - [Model] BUF: Vinh \"10kV\" must be from -1000 V to 1000 V"},
        {"an I-V current of 1e308 A", replaced(whole, "-1 0.02 NA NA\n1 -0.02", "-1 1e308 NA NA\n1 -0.02"),
         "line 17) - [Model] BUF: [Pullup] typ current \"1e308\" must be from -1e6 A to 1e6 A"},
        {"an I-V min current of -2 MA", replaced(whole, "1 0.02 NA NA\n[End]", "1 0.02 -2M NA\n[End]"),
         "line 21) - [Model] BUF: [Pulldown] min current \"-2M\" must be from -1e6 A to 1e6 A"},
        {"an I-V voltage of 1 MV", replaced(whole, "1 0.02 NA NA\n[End]", "1M 0.02 NA NA\n[End]"),
         "line 21) - [Model] BUF: [Pulldown] voltage \"1M\" must be from -1000 V to 1000 V"},
        {"a clamp current of 1e7 A", before("[GND Clamp]\n-1 -1e7 NA NA\n0 0 NA NA\n"),
         "line 23) - [Model] BUF: [GND Clamp] typ current \"-1e7\" must be from -1e6 A to 1e6 A"},
        {"an I-V step of 1e12 S", replaced(whole, "-1 0.02 NA NA\n1 -0.02", "-1 0.02 NA NA\n-0.999999 1M"),
         "line 18) - [Model] BUF: [Pullup] typ current changes by 1e+06 A over 1e-06 V from the row of -1 V: "
         "1e+12 S, at most 1e+09 S"},
        {"an I-V step across a row without min",
         replaced(whole, "[Pulldown]\n-1 -0.02 NA NA\n1 0.02 NA NA\n",
                  "[Pulldown]\n-1e-6 -0.02 -0.02 NA\n-1e-12 0 NA NA\n0 0 1M NA\n"),
         "line 22) - [Model] BUF: [Pulldown] min current changes by 1e+06 A over 1e-06 V from the row of -1e-06 V: "
         "1e+12 S, at most 1e+09 S"},
        {"a ramp of 0 V", replaced(whole, "dV/dt_r 1/1n", "dV/dt_r 0/1n"),
         "line 14) - [Model] BUF: [Ramp] dV/dt_r typ dV \"0\" must be above 0 V and at most 1000 V"},
        {"a ramp of -1 V", replaced(whole, "dV/dt_f 1/1n NA NA", "dV/dt_f 1/1n NA -1/1n"),
         "line 15) - [Model] BUF: [Ramp] dV/dt_f max dV \"-1\" must be above 0 V and at most 1000 V"},
        {"a ramp in 0 s", replaced(whole, "dV/dt_r 1/1n", "dV/dt_r 1/0"),
         "line 14) - [Model] BUF: [Ramp] dV/dt_r typ dt \"0\" must be above 0 s and at most 1 s"},
        {"a ramp in 2 s", replaced(whole, "dV/dt_f 1/1n NA NA", "dV/dt_f 1/1n 1/2 NA"),
         "line 15) - [Model] BUF: [Ramp] dV/dt_f min dt \"2\" must be above 0 s and at most 1 s"},
        {"R_load of 0", replaced(whole, "dV/dt_f 1/1n NA NA\n", "dV/dt_f 1/1n NA NA\nR_load = 0\n"),
         "line 16) - [Model] BUF: R_load \"0\" must be from 0.001 ohm to 1e9 ohm"},
        {"R_load of -50", replaced(whole, "dV/dt_f 1/1n NA NA\n", "dV/dt_f 1/1n NA NA\nR_load = -50\n"),
         "line 16) - [Model] BUF: R_load \"-50\" must be from 0.001 ohm to 1e9 ohm"},
        {"R_fixture of 0", before(replaced(rising, "R_fixture = 50", "R_fixture = 0")),
         "line 23) - [Model] BUF: R_fixture \"0\" must be from 0.001 ohm to 1e9 ohm"},
        {"V_fixture of 1e9 V", before(replaced(rising, "V_fixture = 0", "V_fixture = 1G")),
         "line 24) - [Model] BUF: V_fixture \"1G\" must be from -1000 V to 1000 V"},
        {"V_fixture_max of -5 kV", before(rising + "V_fixture_max = -5k\n"),
         "line 27) - [Model] BUF: V_fixture_max \"-5k\" must be from -1000 V to 1000 V"},
        {"L_fixture of 1 H", before(rising + "L_fixture = 1\n"),
         "line 27) - [Model] BUF: L_fixture \"1\" must be from 0 H to 1e-3 H"},
        {"C_dut of -1 pF", before(rising + "C_dut = -1p\n"),
         "line 27) - [Model] BUF: C_dut \"-1p\" must be from 0 F to 1e-6 F"},
        {"R_dut of -1 ohm", before(rising + "R_dut = -1\n"),
         "line 27) - [Model] BUF: R_dut \"-1\" must be from 0 ohm to 1e9 ohm"},
        {"a waveform time of 5 s", before(replaced(rising, "1n 1 NA NA", "5 1 NA NA")),
         "line 26) - [Model] BUF: [Rising Waveform] time \"5\" must be from -1 s to 1 s"},
        {"a waveform voltage of 2 kV", before(replaced(rising, "1n 1 NA NA", "1n 1 NA 2k")),
         "line 26) - [Model] BUF: [Rising Waveform] max voltage \"2k\" must be from -1000 V to 1000 V"},
        {"a negative schedule delay",
         before("[Driver Schedule]\nBUF2 -1n NA NA NA\n[Model] BUF2\nModel_type Input\nC_comp 1p NA NA\n"),
         "line 23) - [Model] BUF: [Driver Schedule] BUF2 Rise_on_dly \"-1n\" must be from 0 s to 1 s"},
        {"a trigger of 1e5 V", before(sub + "[Submodel Spec]\nV_trigger_r 1e5 NA NA\n"),
         "line 27) - [Submodel] BH: [Submodel Spec] V_trigger_r typ \"1e5\" must be from -1000 V to 1000 V"},
        {"a negative Off_delay", before(sub + "[Submodel Spec]\nOff_delay 1n -1n NA\n"),
         "line 27) - [Submodel] BH: [Submodel Spec] Off_delay min \"-1n\" must be from 0 s to 1 s"},
        {"a pulse table time of 10 s", before(sub + "[GND Pulse Table]\n0 0 NA NA\n10 0.5 NA NA\n"),
         "line 28) - [Submodel] BH: [GND Pulse Table] time \"10\" must be from -1 s to 1 s"},
        // values that are no finite number, named as those out of range
        {"C_comp nan", replaced(whole, "C_comp 1p", "C_comp nan"),
         "line 11) - [Model] BUF: C_comp typ \"nan\" is not a finite number"},
        {"C_comp max inf", replaced(whole, "C_comp 1p 0.9p 1.1p", "C_comp 1p 0.9p inf"),
         "line 11) - [Model] BUF: C_comp max \"inf\" is not a finite number"},
        {"[Voltage Range] min 0x10", replaced(whole, "Range] 3.3 3.0", "Range] 3.3 0x10"),
         "line 12) - [Model] BUF: [Voltage Range] min \"0x10\" is not a number"},
        {"an I-V current of +", replaced(whole, "-1 0.02 NA NA\n1 -0.02", "-1 + NA NA\n1 -0.02"),
         "line 17) - [Model] BUF: [Pullup] typ current \"+\" is not a number"},
        {"an I-V voltage of 1e999", replaced(whole, "1 0.02 NA NA\n[End]", "1e999 0.02 NA NA\n[End]"),
         "line 21) - [Model] BUF: [Pulldown] voltage \"1e999\" is too large for a double"},
        {"Vinh of nan", replaced(whole, "Model_type Output\n", "Model_type Output\nVinh = nan\n"),
         "line 11) - [Model] BUF: Vinh \"nan\" is not a finite number"},
        {"R_load of 1,0", replaced(whole, "dV/dt_f 1/1n NA NA\n", "dV/dt_f 1/1n NA NA\nR_load = 1,0\n"),
         "line 16) - [Model] BUF: R_load \"1,0\" is not a number (text \",0\" after \"1\")"},
        {"a ramp of 1/x", replaced(whole, "dV/dt_r 1/1n NA NA", "dV/dt_r 1/1n 1/x NA"),
         "line 14) - [Model] BUF: [Ramp] dV/dt_r min \"1/x\" is not a ratio dV/dt of two numbers"},
        {"a waveform time of nan", before(replaced(rising, "1n 1 NA NA", "nan 1 NA NA")),
         "line 26) - [Model] BUF: [Rising Waveform] time \"nan\" is not a finite number"},
        {"V_fixture of inf", before(replaced(rising, "V_fixture = 0", "V_fixture = inf")),
         "line 24) - [Model] BUF: V_fixture \"inf\" is not a finite number"},
        {"a schedule delay of nan",
         before("[Driver Schedule]\nBUF2 nan NA NA NA\n[Model] BUF2\nModel_type Input\nC_comp 1p NA NA\n"),
         "line 23) - [Model] BUF: [Driver Schedule] BUF2 Rise_on_dly \"nan\" is not a finite number"},
        {"a trigger of x", before(sub + "[Submodel Spec]\nV_trigger_r x NA NA\n"),
         "line 27) - [Submodel] BH: [Submodel Spec] V_trigger_r typ \"x\" is not a number"},
        {"a [Model Spec] value of nan", before("[Model Spec]\nVinh nan NA NA\n"),
         "line 23) - [Model] BUF: [Model Spec] Vinh typ \"nan\" is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(c.text);
        // One bad value must give one error. A value out of range must not lead to a second
        // message, for example about a missing typ or a step too steep to the next row.
        EXPECT_EQ(k.checker.Errors(), 1) << k.messages;
        EXPECT_NE(k.messages.find(std::string("ERROR (t.ibs, ") + c.message), std::string::npos) << k.messages;
        ASSERT_EQ(k.checker.Faults().size(), 1u);
        // A bad value has to be charged to its model or submodel and not to the frame, so that the
        // fault can be tied to the part it spoils.
        EXPECT_NE(k.checker.Faults()[0].owner.kind, TIbsOwner::FRAME);
    }
    // The ends of every range, and values the buffer does not use (a series resistance of 1e300).
    TChecked edges(before(
        "[Model] EDGE\nModel_type I/O\nVinl = -1000\nVinh = 1kV\nC_comp 0 1u NA\n[Voltage Range] 1000 -1000 NA\n"
        "[Pullup]\n-1000 1M NA NA\n1000 -1M -1e6 NA\n[Pulldown]\n-1k -1e6 NA NA\n1k 1e6 NA NA\n"
        "[Ramp]\ndV/dt_r 1000/1 1e-9/1e-300 NA\ndV/dt_f 1k/1 NA NA\nR_load = 1m\n"
        "[Rising Waveform]\nR_fixture = 1G\nV_fixture = -1k\nL_fixture = 1m\nC_fixture = 1u\nR_dut = 0\n"
        "-1 0 NA NA\n1 1000 -1000 NA\n[Model] S\nModel_type Series\n[R Series] 1e300 NA NA\n"));
    // Zero is inside the range of a capacitance but outside that of a ramp, so the ramp is tried
    // with tiny positive values, 1e-9/1e-300, in place of a lower end. The tables run from end to
    // end without a step fault: 2e6 A over 2000 V is 1000 S, far below the limit.
    EXPECT_EQ(edges.checker.Errors(), 0) << edges.messages;
}

// IBIS gives a name to one section and each keyword or subparameter once in a section: a second
// one would replace or extend the first without a word. Names match in any case.
TEST(IbsKit, ANameOrKeywordGivenTwiceIsAnError)
{
    const std::string whole = file();
    auto before = [&](const std::string& extra) { return replaced(whole, "[End]\n", extra + "[End]\n"); };
    const std::string other = "[Model] other\nModel_type Input\nC_comp 1p NA NA\n";
    struct Case {
        const char* name;
        std::string text;
        TIbsOwner::TKind kind;
        const char* message;  // from the line on
    };
    const Case cases[] = {
        {"two [Model] of one name", before("[Model] buf\nModel_type Input\nC_comp 1p NA NA\n"), TIbsOwner::MODEL,
         "line 22) - [Model] buf is defined twice (line 9)"},
        {"a selector of a model's name", replaced(whole, "[Model] BUF", "[Model Selector] Buf\nBUF\n[Model] BUF"),
         TIbsOwner::SELECTOR, "line 9) - [Model Selector] Buf has the name of a [Model] (line 11)"},
        {"two selectors of one name", replaced(whole, "[Model] BUF", "[Model Selector] S\nBUF\n[Model Selector] s\nBUF\n[Model] BUF"),
         TIbsOwner::SELECTOR, "line 11) - [Model Selector] s is defined twice (line 9)"},
        {"two [Submodel] of one name",
         before("[Submodel] SUB\nSubmodel_type Bus_hold\n[Submodel] sub\nSubmodel_type Dynamic_clamp\n"),
         TIbsOwner::SUBMODEL, "line 24) - [Submodel] sub is defined twice (line 22)"},
        {"two [Pullup]", replaced(whole, "[Pulldown]", "[Pullup]\n-2 1 NA NA\n[Pulldown]"), TIbsOwner::MODEL,
         "line 19) - [Model] BUF: [Pullup] given twice (first at line 16)"},
        {"two [Ramp]", before("[Ramp]\ndV/dt_r 2/1n NA NA\n"), TIbsOwner::MODEL,
         "line 22) - [Model] BUF: [Ramp] given twice (first at line 13)"},
        {"dV/dt_r twice", replaced(whole, "dV/dt_f", "dV/dt_r 2/1n NA NA\ndV/dt_f"), TIbsOwner::MODEL,
         "line 15) - [Model] BUF: [Ramp] dV/dt_r given twice (first at line 14)"},
        {"C_comp twice", replaced(whole, "C_comp 1p 0.9p 1.1p", "C_comp 1p 0.9p 1.1p\nc_comp 2p NA NA"),
         TIbsOwner::MODEL, "line 12) - [Model] BUF: c_comp given twice (first at line 11)"},
        {"[Voltage Range] twice", before("[Voltage Range] 1.8 NA NA\n"), TIbsOwner::MODEL,
         "line 22) - [Model] BUF: [Voltage Range] given twice (first at line 12)"},
        {"V_fixture twice in one waveform",
         before("[Rising Waveform]\nV_fixture = 0\nR_fixture = 50\nV_fixture = 3.3\n0 0 NA NA\n1n 1 NA NA\n"),
         TIbsOwner::MODEL, "line 25) - [Model] BUF: [Rising Waveform] V_fixture given twice (first at line 23)"},
        {"[R Series] twice in [On]",
         before(other + "[Model] SW\nModel_type Series_switch\n[On]\n[R Series] 5 NA NA\n[R Series] 6 NA NA\n"),
         TIbsOwner::MODEL, "line 29) - [Model] SW: [R Series] given twice (first at line 28)"},
        {"Submodel_type twice", before("[Submodel] SUB\nSubmodel_type Bus_hold\nSubmodel_type Dynamic_clamp\n"),
         TIbsOwner::SUBMODEL, "line 24) - [Submodel] SUB: Submodel_type given twice (first at line 23)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChecked k(c.text);
        // A whole section given twice counts once: the dV/dt_r inside the second [Ramp] is not
        // reported as a further repeat of the one in the first.
        EXPECT_EQ(k.checker.Errors(), 1) << k.messages;
        EXPECT_NE(k.messages.find(std::string("ERROR (t.ibs, ") + c.message), std::string::npos) << k.messages;
        ASSERT_EQ(k.checker.Faults().size(), 1u);
        EXPECT_EQ(k.checker.Faults()[0].owner.kind, c.kind);
    }
    // One per waveform, per state and per section.
    TChecked fine(before(other + "[Rising Waveform]\nV_fixture = 0\nR_fixture = 50\n0 0 NA NA\n1n 1 NA NA\n"
                                 "[Rising Waveform]\nV_fixture = 3.3\nR_fixture = 50\n0 0 NA NA\n1n 1 NA NA\n"
                                 "[Model] SW\nModel_type Series_switch\n[On]\n[R Series] 5 NA NA\n[Off]\n[R Series] 1M NA NA\n"));
    // What counts as a repeat depends on the section that is open: a second [Rising Waveform]
    // starts its own V_fixture and R_fixture, and [Off] may give an [R Series] after [On] has.
    // This guards against a check that counts keywords over the whole model.
    EXPECT_EQ(fine.checker.Errors(), 0) << fine.messages;
}

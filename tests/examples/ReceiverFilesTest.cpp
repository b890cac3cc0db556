// The example receiver as a channel simulator finds it: orvane_rx.ibs names the library and
// orvane_rx.ami; a host passes the .ami's Model_Specific defaults to AMI_Init, which must give
// the model of builtin.ami.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ami/param/TAMIParam.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "common/ExampleAmi.h"
#include "common/KeptAmiLibrary.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "tools/orvhost/OrvHost.h"

namespace {

using ORV::TAMIParam;
using ORV::TAMIParamNode;
using orvtest::Child;
using orvtest::HostParameters;
using orvtest::kExamples;
using orvtest::Text;
using orvtest::Upper;

// Checks the shipped receiver files both as text and by running the library. One test compares the
// parameter declarations of the two .ami files, taking names through LeafNames, which upper-cases
// them so that spelling in another case still matches. Another runs the library through RunModel,
// once with builtin.ami and once with the string HostParameters builds, and wants identical
// results. The .ibs file goes through the checker, while ExecutableLine and a bracket scan read
// its lines directly. The tests share only the files below kExamples, so their order does not
// matter.
std::set<std::string> LeafNames(const TAMIParamNode* group)
{
    std::set<std::string> names;
    for (const auto& sub : group->subNodes)
        names.insert(Upper(sub->name));
    return names;
}

TEST(ExampleReceiver, AmiFileDeclaresTheReservedParametersAndTheBuiltinKeys)
{
    TAMIParam ami, builtin;
    ASSERT_TRUE(ami.ParseFile(kExamples + "orvane_rx.ami"));
    ASSERT_TRUE(builtin.ParseFile(kExamples + "builtin.ami"));
    const TAMIParamNode* root = ami.Root();
    ASSERT_NE(root, nullptr);
    // HostParameters opens its string with this root name, so the two files must agree on it for
    // both ways of setting the model to address the same root.
    EXPECT_EQ(root->name, builtin.Root()->name);
    const TAMIParamNode* reserved = Child(root, "Reserved_Parameters");
    ASSERT_NE(reserved, nullptr);
    struct {
        const char* name;
        const char* type;
        const char* value;  // null: any
    } cases[] = {{"Init_Returns_Impulse", "Boolean", "True"},
                 {"GetWave_Exists", "Boolean", "True"},
                 {"Ignore_Bits", "Integer", nullptr}};
    for (const auto& c : cases) {
        const TAMIParamNode* p = Child(reserved, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(Text(p, "Usage"), "Info") << c.name;
        EXPECT_EQ(Text(p, "Type"), c.type) << c.name;
        if (c.value)
            EXPECT_EQ(Text(p, "Value"), c.value) << c.name;
    }
    // The table above leaves this value open; here it only has to be a count that is not negative.
    EXPECT_GE(ORV::strToInt(Text(Child(reserved, "Ignore_Bits"), "Value")), 0);

    const TAMIParamNode* specific = Child(root, "Model_Specific");
    ASSERT_NE(specific, nullptr);
    // Equality of the sets works both ways: a key missing from either file fails, whatever the
    // order of the declarations.
    EXPECT_EQ(LeafNames(specific), LeafNames(builtin.Root()));
    // Every parameter is declared as a host needs it: usage, type, and a value or a default
    // inside its range or list.
    for (const auto& p : specific->subNodes) {
        SCOPED_TRACE(p->name);
        // HostParameters passes on only In and InOut parameters, so one with another usage would
        // silently drop out of the string a host sends.
        EXPECT_EQ(Text(p.get(), "Usage"), "In");
        const std::string type = Text(p.get(), "Type");
        EXPECT_TRUE(type == "String" || type == "Float" || type == "Integer" || type == "Boolean");
        const std::string def = Text(p.get(), "Default");
        // Compares two booleans, so exactly one of Default and Value must be present: both missing
        // (true, true) fails, and so does both given (false, false).
        EXPECT_NE(def.empty(), Text(p.get(), "Value").empty());
        if (const TAMIParamNode* range = Child(p.get(), "Range")) {
            std::vector<std::string> v;
            ORV::gSplitString(range->valueText, v, " ", true);
            // A Range holds typical value, minimum and maximum, in that order: with "0.5 0 1" the
            // default must be 0.5 and lie within 0 to 1. The count is asserted because the lines
            // below index all three.
            ASSERT_EQ(v.size(), 3u);
            const double d = ORV::strToDouble(def);
            EXPECT_EQ(ORV::strToDouble(v[0]), d);
            EXPECT_LE(ORV::strToDouble(v[1]), d);
            EXPECT_GE(ORV::strToDouble(v[2]), d);
        }
        // The added blanks make this a match of whole words: a default of 1 is not found in " 10
        // 20 ", but 10 is, even as the first item.
        if (const TAMIParamNode* list = Child(p.get(), "List"))
            EXPECT_NE((" " + list->valueText + " ").find(" " + def + " "), std::string::npos);
    }
}

// Impulse response, waveform and clock times of the library with the parameters of a file (read
// as the example host reads it) or of a text.
orvhost::THostResult RunModel(const std::string& file, const std::string& text,
                              std::size_t blockSize)
{
    // Callers give either file or text and leave the other empty.
    orvhost::THostOptions options;
    options.library = ORV_LIBRARY_PATH;
    options.impulse = kExamples + "channel_ir.csv";
    options.parameters = file;
    options.parameterText = text;
    options.bits = 6000;
    options.blockSize = blockSize;
    orvhost::THostResult result;
    std::string error;
    // An ASSERT cannot stand in a function that returns a value, so a failed run is recorded here
    // and the result is still returned; callers check initResult themselves.
    EXPECT_EQ(orvhost::RunHost(options, result, error), 0) << error << "\n" << text;
    return result;
}

TEST(ExampleReceiver, DefaultsOfTheAmiFileGiveTheModelOfBuiltinAmi)
{
    TAMIParam ami;
    ASSERT_TRUE(ami.ParseFile(kExamples + "orvane_rx.ami"));
    // Both sides of a comparison run with the same block size, so a difference can come only from
    // the parameters.
    for (std::size_t block : {std::size_t(1000), std::size_t(65536)}) {
        const orvhost::THostResult want = RunModel(kExamples + "builtin.ami", "", block);
        ASSERT_EQ(want.initResult, 1);
        // Without this, two runs that both gave no clock times would compare as equal.
        ASSERT_FALSE(want.clockTimes.empty());
        // The DFE equalised: the waveform changed.
        ASSERT_NE(want.waveOut, want.waveIn);
        for (bool keepBranch : {false, true}) {
            SCOPED_TRACE(std::to_string(block) + (keepBranch ? " in Model_Specific" : ""));
            const orvhost::THostResult got = RunModel("", HostParameters(ami.Root(), keepBranch), block);
            EXPECT_EQ(got.initResult, 1);
            // Exact equality is wanted, without a tolerance: library, input and blocks are the
            // same, so even a slightly different default should show.
            EXPECT_EQ(got.impulseOut, want.impulseOut);
            EXPECT_EQ(got.waveOut, want.waveOut);
            EXPECT_EQ(got.clockTimes, want.clockTimes);
        }
    }
}

// The words of the line behind [Algorithmic Model] (the kit reads no algorithmic data).
std::vector<std::string> ExecutableLine(const std::string& ibsPath)
{
    std::ifstream in(ibsPath);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 tests only for a prefix, so the keyword counts only
        // at the start of a line.
        if (line.rfind("[Algorithmic Model]", 0) == 0) {
            inside = true;
            continue;
        }
        // Blank lines and "|" comments are passed over; the first other line is the one returned,
        // so the Executable entry has to come first.
        if (inside && !line.empty() && line[0] != '|') {
            std::vector<std::string> words;
            std::istringstream s(line);
            for (std::string w; s >> w;)
                words.push_back(w);
            return words;
        }
    }
    // Reached when the file does not open or has no such section; the caller's check for four
    // words then fails.
    return {};
}

TEST(ExampleReceiver, IbsFilePassesTheCheckerAndNamesTheLibraryAndTheAmiFile)
{
    const std::string path = kExamples + "orvane_rx.ibs";
    char* buf = nullptr;
    size_t size = 0;
    FILE* messages = open_memstream(&buf, &size);
    ASSERT_NE(messages, nullptr);
    ORV::TIbsChecker checker;
    checker.SetMessageStream(messages);
    EXPECT_EQ(ORV::TIbsChecker::DetectVersion(path).major, 5);
    ASSERT_TRUE(checker.Check(path));
    // The memory stream brings buf and size up to date only on a flush or close, so this must come
    // before text is copied from them.
    std::fflush(messages);
    const std::string text(buf, size);
    EXPECT_EQ(checker.Bugs(), 0) << text;
    EXPECT_EQ(checker.Errors(), 0) << text;
    EXPECT_EQ(checker.Warnings(), 0) << text;
    ASSERT_NE(checker.Current(), nullptr);
    ASSERT_EQ(checker.Current()->models.size(), 1u);
    EXPECT_EQ(checker.Current()->models[0].name, "orvane_rx");
    EXPECT_EQ(checker.Current()->models[0].modelType, "Input");
    checker.Release();
    std::fclose(messages);
    // The buffer belongs to the caller and is freed only after the close, since the stream may use
    // it until then.
    std::free(buf);

    const std::vector<std::string> exe = ExecutableLine(path);
    ASSERT_EQ(exe.size(), 4u);
    EXPECT_EQ(exe[0], "Executable");
    EXPECT_EQ(exe[1], "Linux_gcc_64");
    const std::string library = ORV_LIBRARY_PATH;
    // Only the file name is compared, because the .ibs file names the library without a folder.
    EXPECT_EQ(exe[2], library.substr(library.rfind('/') + 1));
    EXPECT_EQ(exe[3], "orvane_rx.ami");
}

// Brackets belong to keywords only: an IBIS parser reads "[...]" anywhere in a line of free text
// ([Notes], [Disclaimer], ...) as a keyword and refuses the file (one did, on the example's
// [Notes]). Comments (after "|") may hold any text.
TEST(ExampleReceiver, IbsFileHasBracketsOnlyInItsKeywords)
{
    std::ifstream in(kExamples + "orvane_rx.ibs");
    ASSERT_TRUE(in.good());
    int number = 0, keywords = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Drops the comment; without a "|" the search gives npos and the whole line stays.
        line = line.substr(0, line.find('|'));
        const size_t first = line.find_first_not_of(" \t");
        size_t from = 0;
        if (first != std::string::npos && line[first] == '[') {
            ++keywords;
            from = line.find(']', first);
            ASSERT_NE(from, std::string::npos) << "line " << number;
        }
        // The search starts behind the keyword's "]", or at 0 on a line without a keyword. In
        // "[Notes] see [1]" from is 6, the search starts at 7 and the "[" at 12 fails the test.
        EXPECT_EQ(line.find_first_of("[]", from + (from ? 1 : 0)), std::string::npos)
            << "line " << number << ": " << line;
    }
    // Keeps the test from passing on a file in which hardly any keywords were recognised.
    EXPECT_GT(keywords, 10);
}

}  // namespace

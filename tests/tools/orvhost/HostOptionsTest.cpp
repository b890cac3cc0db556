// The example host's options: each value read whole within the host's range, or refused naming
// the option and the value as written; a run the host cannot lay out refused before the library
// loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/orvhost/HostOptions.h"

namespace {

using orvhost::THostArgs;

// The least a command line needs to be taken. Tests append the option they study to a copy, so a
// refusal can come only from that option.
const std::vector<std::string> kRequired = {"--lib", "x.so", "--ir", "ir.csv", "--params", "p.ami"};

TEST(HostOptions, ValuesAreTakenWholeWithinTheirRangeOrRefusedByName)
{
    struct TCase {
        std::string option, value;
        // Matched as the beginning of the error, so a case may stop before the range's upper end
        // or the rest of the sentence.
        const char* refusal;  // null: taken
    };
    // Integer options take no exponent or hex form, so "1e3" fails as text and not by range. The
    // limits are tested on both sides: 1 and 16777216 are taken, 0 and 16777217 are not. For
    // --prbs, 8 lies between 7 and 31 but is still refused, because only the listed orders count.
    const std::vector<TCase> cases = {
        {"--bits", "1", nullptr},
        {"--bits", "16777216", nullptr},
        {"--bits", "1e3", "--bits \"1e3\" is not an integer"},
        {"--bits", "0", "--bits \"0\" is not an integer from 1 to 16777216"},
        {"--bits", "16777217", "--bits \"16777217\" is not an integer from 1 to 16777216"},
        {"--bits", "1e308", "--bits \"1e308\" is not an integer"},
        {"--bits", "-1", "--bits \"-1\" is not an integer from 1 to 16777216"},
        {"--bits", "", "--bits \"\" is"},
        {"--block", "0x10", "--block \"0x10\" is not an integer"},
        {"--block", "1000", nullptr},
        {"--samples-per-bit", "33.4", nullptr},
        {"--samples-per-bit", "0.5", "--samples-per-bit \"0.5\" is not a number from 1 to"},
        {"--samples-per-bit", "nan", "--samples-per-bit \"nan\" is not a finite number"},
        {"--samples-per-bit", "1e308", "--samples-per-bit \"1e308\" is not a number from 1 to"},
        {"--bit-time", "1e-10", nullptr},
        {"--bit-time", "1e-30", nullptr},  // the library's to refuse
        {"--bit-time", "0", "--bit-time \"0\" is not a time above 0 and up to 1 s"},
        {"--bit-time", "1e308", "--bit-time \"1e308\" is not a time above 0 and up to 1 s"},
        {"--bit-time", "inf", "--bit-time \"inf\" is not a finite number"},
        {"--dt", "-1e-12", "--dt \"-1e-12\" is not a time above 0 and up to 1 s"},
        {"--dt", "1e-12s", "--dt \"1e-12s\" is not a number"},
        {"--prbs", "15", nullptr},
        {"--prbs", "8", "--prbs \"8\" is no PRBS order the host generates (7, 9, 11, 15, 23 or 31)"},
        {"--prbs", "1e308", "--prbs \"1e308\" is not an integer"},
        {"--prbs", "+", "--prbs \"+\" is not an integer from 7 to 31"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        std::vector<std::string> args = kRequired;
        args.push_back(c.option);
        args.push_back(c.value);
        // Fresh options and error text per case, so nothing carries over from the one before.
        orvhost::THostOptions options;
        std::string error;
        const THostArgs got = orvhost::ParseHostOptions(args, options, error);
        if (!c.refusal) {
            EXPECT_EQ(got, THostArgs::Run) << error;
            continue;
        }
        EXPECT_EQ(got, THostArgs::Refused);
        // A match at position 0 is the only one rfind can find here, which makes this a prefix
        // test.
        EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
    }
}

TEST(HostOptions, TakenValuesLandInTheOptions)
{
    std::vector<std::string> args = kRequired;
    for (const char* a : {"--bits", "100", "--block", "7", "--samples-per-bit", "33.4", "--bit-time",
                          "2e-10", "--dt", "1e-12", "--prbs", "31", "--out", "o"})
        args.push_back(a);
    orvhost::THostOptions o;
    std::string error;
    // Stops here on a refusal, since the fields checked below would then mean nothing.
    ASSERT_EQ(orvhost::ParseHostOptions(args, o, error), THostArgs::Run) << error;
    EXPECT_EQ(o.bits, 100u);
    EXPECT_EQ(o.blockSize, 7u);
    // Exact comparison works for the decimals too: the text and the literal should both round to
    // the same nearest double.
    EXPECT_EQ(o.samplesPerBit, 33.4);
    EXPECT_EQ(o.bitTime, 2e-10);
    EXPECT_EQ(o.sampleInterval, 1e-12);
    EXPECT_EQ(o.prbsOrder, 31);
    EXPECT_EQ(o.outDir, "o");
}

TEST(HostOptions, MissingAndUnknownOptionsAreNamed)
{
    struct TCase {
        std::vector<std::string> args;
        THostArgs expected;
        const char* error;
    };
    // Help is answered without the required options. The last two cases also lack --ir and
    // --params, yet the error names the option at fault, so faults met while reading the arguments
    // come before the check for missing ones.
    const std::vector<TCase> cases = {
        {{"--help"}, THostArgs::Help, ""},
        {{"--lib", "x.so", "--ir", "ir.csv"}, THostArgs::Refused, "--lib, --ir and --params are required"},
        {{"--lib", "x.so", "--bits"}, THostArgs::Refused, "--bits takes a value"},
        {{"--lib", "x.so", "--bogus", "1"}, THostArgs::Refused, "unknown option \"--bogus\""},
    };
    for (const TCase& c : cases) {
        orvhost::THostOptions options;
        std::string error;
        EXPECT_EQ(orvhost::ParseHostOptions(c.args, options, error), c.expected);
        // The whole message is compared here, and it has to stay empty for Help.
        EXPECT_EQ(error, c.error);
    }
}

// A wave the host cannot hold, or bits it cannot lay out, are refused before the library loads
// (the library named here does not exist).
TEST(HostOptions, RunsBeyondTheHostsLayoutAreRefusedBeforeTheLibraryLoads)
{
    struct TCase {
        double bitTime;
        std::size_t bits;
        const char* error;
    };
    // The sample interval isn't set by the test, so the numbers rest on the default of 3.125e-12
    // s. 1e-6 / 3.125e-12 is 320000 samples per bit; 4096 bits make 1310720000 samples, above the
    // limit of 67108864, while 64 bits make 20480000 and fit.
    const std::vector<TCase> cases = {
        {1e-30, 4096, "the bit time 1e-30 s over the sample interval 3.125e-12 s gives 3.2e-19 "
                      "samples per bit; the host lays bits out at 0.5 samples per bit or more"},
        {1e-6, 4096, "4096 bits at 320000 samples per bit make 1.31072e+09 samples; the host "
                     "drives at most 67108864"},
        {1e-6, 64, "no-such.so: file not found"},  // within the layout: the library's turn
    };
    for (const TCase& c : cases) {
        // Filled in directly and not through ParseHostOptions, so the layout checks in RunHost are
        // tested on their own.
        orvhost::THostOptions options;
        // With no such file, an attempt to load would report "file not found"; the first two cases
        // show by their different errors that the layout was refused earlier.
        options.library = "no-such.so";
        options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
        options.parameterText = "(rx)";
        options.bitTime = c.bitTime;
        options.bits = c.bits;
        orvhost::THostResult result;
        std::string error;
        // Nonzero is expected in the third case as well, because its layout passes but the library
        // is missing.
        EXPECT_NE(orvhost::RunHost(options, result, error), 0);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

// The built-in model: chain building, Init over impulse columns, GetWave over blocks, records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "ami/FakeStages.h"
#include "common/TempDir.h"
#include "ami/model/OwnTiming.h"
#include "ami/model/TAMIModel.h"
#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"

namespace ORV {
namespace {

// The caller owns the model. The parameter tree ends with this function, so the tests rely on the
// model needing nothing of it afterwards. The default timing is 32 samples a bit.
std::unique_ptr<TAMIModel> Build(const std::string& params, double dt = 1e-12,
                                 double bitTime = 32e-12)
{
    TAMIParam tree;
    tree.Parse(params);
    return std::unique_ptr<TAMIModel>(TAMIModel::BuildModel(tree, "m", dt, bitTime));
}

std::vector<std::string> ChainNames(const TAMIModel& model)
{
    std::vector<std::string> names;
    for (const TSubStage* s : model.Chain())
        names.push_back(s->StageName());
    return names;
}

// Commas, blanks and tabs all separate names, and a name may come twice. Names are matched with
// their case, so "xlin" finds nothing, and an unknown name is skipped without losing the rest of
// the chain. One stage that keeps state is enough to set the model's flag.
TEST(Model, ChainFromStageNames)
{
    struct TCase {
        const char* subMods;
        std::vector<std::string> chain;
        bool keepsState;
    };
    const std::vector<TCase> cases = {
        {"XLIN,XSTATE", {"XLIN", "XSTATE"}, true},
        {"XLIN XSTATE", {"XLIN", "XSTATE"}, true},
        {"  XLIN \t XLIN ", {"XLIN", "XLIN"}, false},
        {"xlin", {}, false},
        {"NOSUCH XLIN", {"XLIN"}, false},
        {"", {}, false},
    };
    // A copy of the prototype pointers, compared after the loop: equal vectors mean that building
    // models neither added, removed, replaced nor reordered a prototype.
    const std::vector<TSubStage*> before = TStageRegistry::Prototypes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subMods);
        auto model = Build(std::string("(m (MDL_SUB_MODS \"") + c.subMods + "\"))");
        EXPECT_EQ(ChainNames(*model), c.chain);
        EXPECT_EQ(model->KeepsStateFlag(), c.keepsState);
        EXPECT_EQ(model->LibraryText(), "Orvane Built-in AMI library");
    }
    // Creations read the registry and leave it as it was.
    EXPECT_EQ(TStageRegistry::Prototypes(), before);
}

TEST(Model, RegistryOrderPutsKnownStagesFirst)
{
    std::vector<std::string> names;
    for (const TSubStage* s : TStageRegistry::Prototypes())
        names.push_back(s->StageName());
    const auto& known = TStageRegistry::KnownOrder();
    // The place in KnownOrder of the last known stage met. Places may not fall from one known
    // stage to the next, and once a name outside the list is met no known one may follow.
    std::size_t lastKnown = 0;
    bool seenUnknown = false;
    for (const std::string& n : names) {
        auto it = std::find(known.begin(), known.end(), n);
        if (it == known.end()) {
            seenUnknown = true;
            continue;
        }
        EXPECT_FALSE(seenUnknown) << n << " after a stage of no fixed place";
        EXPECT_GE(std::size_t(it - known.begin()), lastKnown);
        lastKnown = std::size_t(it - known.begin());
    }
    // Without this an empty registry would pass, as the loop above would have nothing to check.
    EXPECT_NE(std::find(names.begin(), names.end(), "XLIN"), names.end());
}

TEST(Model, EveryStageOfTheLibraryIsRegisteredUnderItsNameInTheFixedOrder)
{
    // The registry also holds the test's own stages, so the names are first reduced to those of
    // the fixed order. The comparison below then shows a missing stage, a doubled one and two in
    // the wrong order alike.
    std::vector<std::string> known;
    for (const TSubStage* s : TStageRegistry::Prototypes()) {
        const auto& order = TStageRegistry::KnownOrder();
        if (std::find(order.begin(), order.end(), s->StageName()) != order.end())
            known.push_back(s->StageName());
    }
    std::vector<std::string> expected = TStageRegistry::KnownOrder();
    // The AMI-only build has no simulator bridge and so no SPICE stage.
    if (std::find(known.begin(), known.end(), "SPICE") == known.end())
        expected.erase(std::find(expected.begin(), expected.end(), "SPICE"));
    EXPECT_EQ(known, expected);

    // A clone takes its stage's key values by the stage's rule.
    struct {
        // entry is the index among the stage's own keys, not among the params given. FFE_PARM_MAIN
        // is entry 1 of the FFE, so the row that gives it 0.8 but reads entry 0 sees a key that
        // was not given, and its default text "0.0".
        const char* stage;
        const char* params;
        int entry;
        const char* value;
    } cases[] = {
        {"PTH", "(m (PTH_PARM_GAIN \"1, 2\"))", 1, "2"},             // last item
        {"AFE", "(m (AMI_AFE_MTYPE \"afe_type_px, afe_type_rx\"))", 0, "afe_type_rx"},  // as written
        {"FFE", "(m (FFE_PARM_MAIN 0.8))", 0, "0.0"},                 // absent: 0.0
        {"FFE", "(m (FFE_PARM_MAIN \"0.5, 0.8\"))", 1, "0.8"},
        {"CTLE", "(m (CTLE_PARM_PEAK \"4, 5\"))", 4, "4, 5"},        // as found
        {"DSP", "(m (AMI_DSP_FTNAME \"flt_name_biquad\"))", 0, "flt_name_biquad"},
        {"DFE", "(m (DFE_PARM_NTAP \"3, 4\"))", 1, "3, 4"},           // as found
    };
    for (const auto& c : cases) {
        // The prototype stays the registry's and is not freed here, while the clone belongs to the
        // caller.
        TSubStage* prototype = TStageRegistry::FindPrototype(c.stage);
        ASSERT_NE(prototype, nullptr) << c.stage;
        TAMIParam tree;
        tree.Parse(c.params);
        std::unique_ptr<TSubStage> clone(prototype->Clone(tree, nullptr));
        EXPECT_EQ(clone->StageName(), c.stage);
        // Compares the types of the objects themselves, not of the pointers. A stage class that
        // took over another's Clone would give an object of the wrong class, which this shows even
        // if the name agreed.
        EXPECT_EQ(typeid(*clone), typeid(*prototype)) << c.stage;
        // Values are compared as texts: a list such as "4, 5" must come back whole for a stage
        // that keeps it as found, and as its last item for one that takes the last.
        EXPECT_EQ(clone->Value(c.entry), c.value) << c.stage << " " << c.params;
    }
}

// Unlike stage names, modulation names are matched without regard to case. Any other text given
// here, such as "PAM4" without its prefix or no text at all, gives 3.
TEST(Model, ModulationIndex)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"MOD_TYPE_NRZ", 0}, {"mod_type_duo_binary", 1}, {"mod_type_pam4", 2},
        {"PAM4", 3},        {"", 3},
    };
    for (const auto& c : cases) {
        auto model = Build("(m (MDL_MOD_TYPE " + c.first + "))");
        EXPECT_EQ(model->ModulationIndex(), c.second) << c.first;
    }
}

TEST(Model, InitEqualisesEachColumnOnItsOwn)
{
    // Taps 1 and 0.5 add half of the sample before. The matrix holds its columns one after the
    // other, 4 rows each: {1,0,0,0} becomes {1,0.5,0,0} and {2,0,0,0} becomes {2,1,0,0}.
    auto model = Build("(m (MDL_SUB_MODS XLIN)(XLIN_TAPS \"1 0.5\"))");
    std::vector<double> matrix = {1, 0, 0, 0, 2, 0, 0, 0};
    std::ostringstream capture;
    // The logger holds a pointer to a local stream, so it must be taken out again before capture
    // ends. The call in between is checked with EXPECT, not ASSERT, as an early return would leave
    // the pointer behind.
    TLogger::Instance().SetSecondStream(&capture);
    char* out = nullptr;
    char* msg = nullptr;
    char params[] = "(m)";
    EXPECT_EQ(model->Init(matrix.data(), 4, 1, 1e-12, 32e-12, params, &out, &msg), 1);
    TLogger::Instance().SetSecondStream(nullptr);
    EXPECT_EQ(matrix, (std::vector<double>{1, 0.5, 0, 0, 2, 1, 0, 0}));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "");
    const std::string expected = "I [003]: Status after Setup: OK\nI [003]: Status after CalTD: OK\n"
                                 "I [003]: Status after Reset: OK\n";
    // The three status lines come once for each column: without a stage that keeps state, the
    // chain is set up anew per column. The match is exact, so one more log line during Init fails
    // here.
    EXPECT_EQ(capture.str(), expected + expected);
    // Null out-pointers are fine.
    EXPECT_EQ(model->Init(matrix.data(), 4, 0, 1e-12, 32e-12, params, nullptr, nullptr), 1);
}

TEST(Model, GetWaveOutputDoesNotDependOnBlockCuts)
{
    // Four taps reach back three samples. The first two blocks below hold 1 and 2 samples, so the
    // history for the third has to be gathered from more than one block.
    const std::string params = "(m (MDL_SUB_MODS XLIN)(XLIN_TAPS \"0.5 0.25 0.125 0.0625\"))";
    std::vector<double> wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i % 7) - 3.0;
    auto whole = Build(params);
    std::vector<double> one = wave;
    ASSERT_EQ(whole->GetWave(one.data(), int(one.size()), nullptr, nullptr), 1);

    auto cut = Build(params);
    std::vector<double> parts = wave;
    // Block borders, not lengths: the blocks are 1, 2, 37 and 24 samples long.
    const int cuts[] = {0, 1, 3, 40, 64};
    for (int i = 0; i + 1 < 5; ++i) {
        char* out = nullptr;
        ASSERT_EQ(cut->GetWave(parts.data() + cuts[i], cuts[i + 1] - cuts[i], nullptr, &out), 1);
        EXPECT_STREQ(out, "");
    }
    // Exact equality is fair here: the inputs are whole numbers from -3 to 3 and the taps are
    // powers of two, so the products and sums carry no rounding.
    EXPECT_EQ(one, parts);
}

// Init and two blocks together may cause one Setup. A second one between the blocks could start
// the stage's count again, and the wave would end as 0, 2, 4, 6 instead of going on from 4.
TEST(Model, StatefulChainSetsUpOnceAndLeavesTheImpulse)
{
    auto model = Build("(m (MDL_SUB_MODS \"XSTATE\"))");
    std::vector<double> matrix = {1, 2, 3};
    char params[] = "(m)";
    EXPECT_EQ(model->Init(matrix.data(), 3, 0, 1e-12, 32e-12, params, nullptr, nullptr), 1);
    EXPECT_EQ(matrix, (std::vector<double>{1, 2, 3}));
    std::vector<double> wave(4, 0.0);
    model->GetWave(wave.data(), 4, nullptr, nullptr);
    model->GetWave(wave.data(), 4, nullptr, nullptr);
    // Chain() gives base pointers; the cast reaches the counters of the test stage and is null if
    // the chain holds another class.
    auto* stage = dynamic_cast<orvtest::TFakeState*>(model->Chain()[0]);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->setups, 1);
    EXPECT_EQ(wave, (std::vector<double>{4, 6, 8, 10}));  // 0..3, then 4..7 added
}

TEST(Model, StatefulChainInitEqualisesThroughTheOtherStages)
{
    auto model = Build("(m (MDL_SUB_MODS \"XLIN XSTATE XLIN\")(XLIN_TAPS \"1 0.5\"))");
    // Two columns: the second must not see the history of the first.
    std::vector<double> matrix = {0, 0, 0, 1, 1, 0, 0, 0};
    char params[] = "(m)";
    ASSERT_EQ(model->Init(matrix.data(), 4, 1, 1e-12, 32e-12, params, nullptr, nullptr), 1);
    // The first column's 1 sits in its last row, so its tail falls off the end. In the second, the
    // two linear stages turn {1,0,0,0} into {1,0.5,0,0} and then {1,1,0.25,0}. If the history of
    // the first column leaked in, it would start with 2.
    EXPECT_EQ(matrix, (std::vector<double>{0, 0, 0, 1, 1, 1, 0.25, 0}));
    auto* stage = dynamic_cast<orvtest::TFakeState*>(model->Chain()[1]);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->setups, 1);
    EXPECT_EQ(stage->seen, 0);  // it did not run on the impulse response
    // The linear stages are set up for the blocks and start without history.
    std::vector<double> wave(4, 0.0);
    ASSERT_EQ(model->GetWave(wave.data(), 4, nullptr, nullptr), 1);
    // The first linear stage passes zeros, the middle one adds its count 0, 1, 2, 3, and the last
    // adds half of the sample before: 0, 1, 2 + 0.5, 3 + 1.
    EXPECT_EQ(wave, (std::vector<double>{0, 1, 2.5, 4}));
}

// A timing item in the parameters takes the place of AMI_Init's value both ways: a bad item spoils
// a good value, and a good item rescues a bad one. When the resulting timing cannot be used, both
// Init and GetWave return 0 and leave the data as it was.
TEST(Model, UnusableTimingFailsInitAndGetWave)
{
    struct TCase {
        const char* what;
        double sampleInterval;
        double bitTime;
        const char* item;  // MDL_SAMP_INT / MDL_BIT_TIME parameters replace the values of Init
        const char* message;  // the error line expected, or null
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::vector<TCase> cases = {
        {"zero", 1e-12, 0.0, "", "E Bit time "},
        {"negative", 1e-12, -32e-12, "", "E Bit time "},
        {"not a number", 1e-12, nan, "", "E Bit time "},
        {"infinite", 1e-12, inf, "", "E Bit time "},
        {"parameter zero", 1e-12, 32e-12, "(MDL_BIT_TIME 0)", "E Bit time "},
        {"parameter no number", 1e-12, 32e-12, "(MDL_BIT_TIME fast)", "E Bit time "},
        {"parameter replaces a bad one", 1e-12, 0.0, "(MDL_BIT_TIME 32e-12)", nullptr},
        {"interval zero", 0.0, 32e-12, "", "E Sample interval "},
        {"interval negative", -1e-12, 32e-12, "", "E Sample interval "},
        {"interval not a number", nan, 32e-12, "", "E Sample interval "},
        {"interval parameter no number", 1e-12, 32e-12, "(MDL_SAMP_INT slow)",
         "E Sample interval "},
        {"interval parameter replaces a bad one", 0.0, 32e-12, "(MDL_SAMP_INT 1e-12)", nullptr},
        {"usable", 1e-12, 32e-12, "", nullptr},
    };
    // One chain without state and one with it, as Init treats the two differently.
    for (const char* chain : {"XLIN", "XSTATE"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(chain) + ": " + c.what);
            // A tap of 2 makes a run of XLIN visible, as it would double the ones. XSTATE would
            // show too, by adding its count to the wave.
            auto model = Build(std::string("(m (MDL_SUB_MODS ") + chain + ")(XLIN_TAPS 2)" +
                                   c.item + ")",
                               c.sampleInterval, c.bitTime);
            const bool usable = c.message == nullptr;
            std::vector<double> matrix = {1, 0};
            std::ostringstream capture;
            TLogger::Instance().SetSecondStream(&capture);
            char params[] = "(m)";
            const int init =
                model->Init(matrix.data(), 2, 0, c.sampleInterval, c.bitTime, params, nullptr,
                            nullptr);
            TLogger::Instance().SetSecondStream(nullptr);
            EXPECT_EQ(init, usable ? 1 : 0);
            if (c.message)
                EXPECT_NE(capture.str().find(c.message), std::string::npos) << capture.str();
            else
                EXPECT_EQ(capture.str().find(" is not a positive number"), std::string::npos)
                    << capture.str();
            std::vector<double> wave = {1, 1, 1};
            // Filled with 7 so that the -1 expected below must have been written by GetWave. A -1
            // in the first entry ends the list of clock times at once.
            std::vector<double> clock(3, 7.0);
            EXPECT_EQ(model->GetWave(wave.data(), 3, clock.data(), nullptr), usable ? 1 : 0);
            if (!usable) {
                EXPECT_EQ(matrix, (std::vector<double>{1, 0}));
                EXPECT_EQ(wave, (std::vector<double>{1, 1, 1}));  // no stage ran
                EXPECT_EQ(clock[0], -1.0);                          // and no clock is reported
            }
        }
    }
}

// A sample interval or bit time of the model's own is warned at Init, naming both values and what
// the chain then does; one within the rounding of a six-digit text, or none, is not.
TEST(Model, OwnTimingOtherThanTheHostsIsWarnedNamingBoth)
{
    // A case with parts expects one warning that holds each of them; a case with none expects no
    // timing warning. The parts are searched for singly, so most cases need not spell out the
    // whole line.
    struct TCase {
        const char* what;
        double sampleInterval;  // AMI_Init's
        double bitTime;
        const char* items;
        std::vector<std::string> parts;  // of the one warning; none when empty
    };
    // Worked for MDL_SAMP_INT 2e-12 at 1e-12 and 32e-12 from the host: a bit is 32 / 2 = 16
    // samples to the stages but 32 to the host, hence 2 decisions per host bit, and a filter laid
    // out for steps of 2e-12 s but run every 1e-12 s acts at twice its frequency. With both values
    // doubled the ratio stays 32, and the frequencies still move.
    const std::vector<TCase> cases = {
        {"a bit time half the host's", 1e-12, 32e-12, "(MDL_BIT_TIME 16e-12)",
         {"W MDL_BIT_TIME 1.6e-11 s is not AMI_Init's bit_time 3.2e-11 s: the stages take a sample "
          "every 1e-12 s and a bit every 1.6e-11 s (16 samples per bit; the host lays its bits and "
          "clock arrays at 32). A DFE decides 2 times per bit of the host; the clock times "
          "without room in the host's arrays (a block's bits + 1) are dropped. Leave MDL_BIT_TIME "
          "out to run at the host's timing.\n"}},
        {"a sample interval twice the host's", 1e-12, 32e-12, "(MDL_SAMP_INT 2e-12)",
         {"W MDL_SAMP_INT 2e-12 s is not AMI_Init's sample_interval 1e-12 s",
          "(16 samples per bit; the host lays its bits and clock arrays at 32)",
          "every frequency of the chain acts at 2 times its value (1 GHz at 2 GHz)",
          "a DFE's clock times count 2e-12 s for each 1e-12 s of the host's",
          "A DFE decides 2 times per bit of the host; the clock times without room in the host's "
          "arrays (a block's bits + 1) are dropped. Leave MDL_SAMP_INT out"}},
        {"a sample interval half the host's", 2e-12, 64e-12, "(MDL_SAMP_INT 1e-12)",
         {"(64 samples per bit; the host lays its bits and clock arrays at 32)",
          "acts at 0.5 times its value (1 GHz at 0.5 GHz)",
          "A DFE decides 0.5 times per bit of the host; the host receives fewer clock times than "
          "bits."}},
        {"both scaled alike", 1e-12, 32e-12, "(MDL_SAMP_INT 2e-12)(MDL_BIT_TIME 64e-12)",
         {"W MDL_SAMP_INT 2e-12 s is not AMI_Init's sample_interval 1e-12 s and MDL_BIT_TIME "
          "6.4e-11 s is not AMI_Init's bit_time 3.2e-11 s",
          "(32 samples per bit; the host lays its bits and clock arrays at 32). On the host's",
          "of the host's. Leave MDL_SAMP_INT and MDL_BIT_TIME out"}},
        {"standing in for a bit time of none", 1e-12, 0.0, "(MDL_BIT_TIME 32e-12)",
         {"W MDL_BIT_TIME 3.2e-11 s stands in for AMI_Init's bit_time 0, which is none"}},
        {"the host's values written out", 1e-12, 32e-12,
         "(MDL_SAMP_INT 1e-12)(MDL_BIT_TIME 3.2e-11)", {}},
        {"within six digits", 1.0000004e-12, 32.000001e-12,
         "(MDL_SAMP_INT 1e-12)(MDL_BIT_TIME 3.2e-11)", {}},
        {"none", 6.25e-11 / 32, 6.25e-11, "", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = Build(std::string("(m (MDL_SUB_MODS XLIN)(XLIN_TAPS 2)") + c.items + ")",
                           c.sampleInterval, c.bitTime);
        std::vector<double> matrix = {1, 0};
        std::ostringstream capture;
        TLogger::Instance().SetSecondStream(&capture);
        char params[] = "(m)";
        const int init = model->Init(matrix.data(), 2, 0, c.sampleInterval, c.bitTime, params,
                                     nullptr, nullptr);
        TLogger::Instance().SetSecondStream(nullptr);
        // Timing that differs is a warning and no failure, even where the item replaces a host bit
        // time of 0.
        EXPECT_EQ(init, 1) << capture.str();
        const std::string log = capture.str();
        const std::size_t first = log.find("W MDL_");
        if (c.parts.empty()) {
            EXPECT_EQ(first, std::string::npos) << log;
            continue;
        }
        // Searches on from just after the first hit, so two differing values must share one line.
        // Had there been no hit, first + 1 wraps to 0, the search finds nothing again, and the
        // parts below fail instead.
        EXPECT_EQ(log.find("W MDL_", first + 1), std::string::npos) << log;  // once
        for (const std::string& part : c.parts)
            EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    }
    // The older build's model writes the clock times itself, at the host's bits.
    EXPECT_NE(gOwnTimingWarning({1e-12, 1e-12}, {16e-12, 32e-12}, true)
                  .find("A DFE decides 2 times per bit of the host; the model writes the clock "
                        "times at the host's bits."),
              std::string::npos);
}

TEST(Model, ImpulseMatrixOfNoRowsIsRefusedNamingIt)
{
    auto model = Build("(m (MDL_SUB_MODS XLIN)(XLIN_TAPS 2))");
    std::vector<double> matrix = {1, 0};
    char params[] = "(m)";
    // A row count of 0 is refused although the buffer holds data. The tap of 2 would have doubled
    // the 1, so the unchanged matrix below shows that no stage touched it.
    EXPECT_EQ(model->Init(matrix.data(), 0, 0, 1e-12, 32e-12, params, nullptr, nullptr), 0);
    EXPECT_EQ(model->FailedInitReason(),
              "AMI_Init: number_of_rows 0 gives no impulse response to equalise (at least 1 row).");
    EXPECT_EQ(matrix, (std::vector<double>{1, 0}));
}

// A stage that gives a sample that is not a finite number fails the call; the block is handed
// back as zeros, and the stage named.
TEST(Model, NonFiniteSampleOfAStageFailsTheCallWithZeros)
{
    // 5 times 1e308 is beyond the largest double, about 1.8e308, so the first stage already gives
    // inf at sample 0.
    auto model = Build("(m (MDL_SUB_MODS \"XLIN XLIN\")(XLIN_TAPS 1e308))");
    std::vector<double> wave = {5, 5, 5};
    std::ostringstream capture;
    TLogger::Instance().SetSecondStream(&capture);
    EXPECT_EQ(model->GetWave(wave.data(), 3, nullptr, nullptr), 0);
    TLogger::Instance().SetSecondStream(nullptr);
    EXPECT_EQ(wave, (std::vector<double>{0, 0, 0}));
    EXPECT_NE(capture.str().find("E the XLIN stage gave inf at sample 0 of 3; the block is handed "
                                 "back as zeros"),
              std::string::npos)
        << capture.str();
    // A block that holds one is refused before any stage runs.
    auto plain = Build("(m (MDL_SUB_MODS XLIN)(XLIN_TAPS 1))");
    // One NaN in the middle costs the whole block: the good samples around it come back as zeros
    // too, and the call returns 0.
    std::vector<double> given = {1, std::nan(""), 1};
    EXPECT_EQ(plain->GetWave(given.data(), 3, nullptr, nullptr), 0);
    EXPECT_EQ(given, (std::vector<double>{0, 0, 0}));
}

// Init is not called here, so GetWave has to set the stages up itself. The count on the second
// stage shows that a failure of the first does not end the pass through the chain.
TEST(Model, FailingStageFailsTheCallButOthersRun)
{
    // Without taps both stages fail Setup and zero the block; every stage is still called.
    std::vector<double> wave = {5, 5, 5};
    auto linear = Build("(m (MDL_SUB_MODS \"XLIN XLIN\")(XLIN_TAPS \"\"))");
    EXPECT_EQ(linear->GetWave(wave.data(), 3, nullptr, nullptr), 0);
    EXPECT_EQ(wave, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(dynamic_cast<orvtest::TFakeLinear*>(linear->Chain()[1])->setups, 1);
}

// The stages take the timing and modulation from the context the model hands them: as made, and
// again at each Setup after a text or AMI_Init's timing changed.
TEST(Model, StagesTakeTheContextOfTheModel)
{
    // samplesPerBit is the ratio as a whole number, 33 for 33.3333, and 0 when there is no usable
    // ratio. hostSamplesPerBit comes from AMI_Init's two values alone, so it stays 100 for 1e-10 s
    // over 1e-12 s whatever the MDL items say.
    struct TCase {
        const char* items;
        double dt, bitTime;         // AMI_Init's
        const char* intervalText;   // the context's
        int samplesPerBit;
        double ratio;              // NaN: none
        const char* ratioText;     // null: none looked at
        double hostSamplesPerBit;
        int modulation;
    };
    const double none = std::nan("");
    const std::vector<TCase> cases = {
        {"(MDL_MOD_TYPE MOD_TYPE_NRZ)", 6.25e-11 / 32, 6.25e-11, "1.95313e-12", 32, 32,
         "32 samples per bit (AMI_Init's bit_time 6.25e-11 s over AMI_Init's sample_interval "
         "1.95313e-12 s)",
         32, 0},
        {"(MDL_BIT_TIME 5e-11)(MDL_MOD_TYPE mod_type_pam4)", 1e-12, 1e-10, "1e-12", 50, 50,
         "50 samples per bit (MDL_BIT_TIME 5e-11 s over AMI_Init's sample_interval 1e-12 s)", 100,
         2},
        {"(MDL_SAMP_INT 3e-12)(MDL_MOD_TYPE PAM)", 1e-12, 1e-10, "3e-12", 33, 1e-10 / 3e-12,
         "33.3333 samples per bit (AMI_Init's bit_time 1e-10 s over MDL_SAMP_INT 3e-12 s)", 100, 3},
        {"(MDL_BIT_TIME 1e-10)(MDL_SAMP_INT 1e-10)", 1e-12, 1e-10, "1e-10", 1, 1,
         "1 sample per bit (MDL_BIT_TIME 1e-10 s over MDL_SAMP_INT 1e-10 s)", 100, 3},
        {"(MDL_SAMP_INT fast)", 1e-12, 1e-10, "fast", 0, none, nullptr, 100, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.items);
        auto model = Build(std::string("(m (MDL_SUB_MODS XSTATE)") + c.items + ")", c.dt, c.bitTime);
        // A reference into the stage, read before Init or any Setup call, so the values below are
        // those the model gave its stages as it was built.
        const TStageContext& made = model->Chain()[0]->Context();
        EXPECT_EQ(made.sampleIntervalText, c.intervalText);
        EXPECT_EQ(made.samplesPerBit, c.samplesPerBit);
        // A NaN equals nothing, itself included, so the case without a ratio needs a check of its
        // own.
        if (std::isnan(c.ratio))
            EXPECT_TRUE(std::isnan(made.samplesPerBitRatio)) << made.samplesPerBitRatio;
        else
            EXPECT_DOUBLE_EQ(made.samplesPerBitRatio, c.ratio);
        if (c.ratioText)
            EXPECT_EQ(made.ratioText, c.ratioText);
        EXPECT_EQ(made.modulation, c.modulation);
        EXPECT_EQ(std::isnan(made.sampleInterval), c.samplesPerBit == 0);
        std::vector<double> impulse = {1, 0};
        char params[] = "(m)";
        // The result is left unchecked because the table mixes usable timing with the text "fast",
        // which is no number. The host's ratio is looked at in both.
        model->Init(impulse.data(), 2, 0, c.dt, c.bitTime, params, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(model->Chain()[0]->Context().hostSamplesPerBit, c.hostSamplesPerBit);
    }
    // A changed text reaches the stages at their next Setup, a changed host timing at Init.
    auto model = Build("(m (MDL_SUB_MODS XSTATE))", 1e-12, 32e-12);
    ASSERT_TRUE(model->SetValue("MDL_SAMP_INT", "2e-12"));
    // SetValue changes the model's text, but the stage keeps its old context: still 32 here, and
    // 32e-12 / 2e-12 = 16 once SetupAll has run.
    EXPECT_EQ(model->Chain()[0]->Context().samplesPerBit, 32);
    ASSERT_TRUE(model->SetupAll());
    EXPECT_EQ(model->Chain()[0]->Context().samplesPerBit, 16);
    EXPECT_EQ(model->Chain()[0]->Context().sampleInterval, 2e-12);
    std::vector<double> impulse = {1, 0};
    char params[] = "(m)";
    ASSERT_EQ(model->Init(impulse.data(), 2, 0, 1e-12, 64e-12, params, nullptr, nullptr), 1);
    // The new bit time of 64e-12 s over the host's 1e-12 s. MDL_SAMP_INT is still 2e-12 in the
    // model and does not enter into it.
    EXPECT_DOUBLE_EQ(model->Chain()[0]->Context().hostSamplesPerBit, 64);
}

TEST(Model, CallRecordsNamedAfterFolderAndModel)
{
    // The folder must last until the file checks at the end, so it is declared before the model
    // that writes into it.
    orvtest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // Backslashes become slashes and one "/" is added.
    std::string folder = dir.Path() + "\\rec";
    std::filesystem::create_directory(dir.Path() + "/rec");
    TAMIParam tree;
    tree.Parse("(m (MDL_SUB_MODS XLIN)(XLIN_TAPS 1)(MDL_INP_SAVE \"" + folder + "\"))");
    // Built by hand rather than with Build, since the file names come from the model name given
    // here. Its slashes turn into "_", so "rx/../x" gives files that start with "rx_.._x" and stay
    // in the folder instead of climbing out of it.
    std::unique_ptr<TAMIModel> model(TAMIModel::BuildModel(tree, "rx/../x", 1e-12, 32e-12));
    EXPECT_EQ(model->SaveFolder(), dir.Path() + "/rec/");
    std::vector<double> matrix = {1, 0};
    // This root name plays no part in the file names; they follow the name given to BuildModel.
    char params[] = "(rx)";
    EXPECT_EQ(model->Init(matrix.data(), 2, 0, 1e-12, 32e-12, params, nullptr, nullptr), 1);
    std::vector<double> wave = {1, 2};
    // The records are numbered from 0, so three calls write 0, 1 and 2. The counter then stands at
    // 3, the number of the next call, and no file with that number may exist yet.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model->GetWave(wave.data(), 2, nullptr, nullptr), 1);
    model->Resolve(32e-12, params, nullptr);
    const std::string base = dir.Path() + "/rec/rx_.._x";
    for (const char* suffix : {"_Init_Inp.txt", "_Init_Out.txt", "_GetWave_Inp0.txt",
                               "_GetWave_Inp2.txt", "_GetWave_Out2.txt", "_Resolve.txt"})
        EXPECT_TRUE(std::filesystem::exists(base + suffix)) << suffix;
    EXPECT_FALSE(std::filesystem::exists(base + "_GetWave_Inp3.txt"));
    EXPECT_EQ(model->CallCounter(), 3);
}

}  // namespace
}  // namespace ORV

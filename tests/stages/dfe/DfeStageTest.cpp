// The equaliser stage inside a built-in model: keys, Setup results, clock times through the
// chain, block-size independence and the bit-pattern output.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/FreqRespToImpulse.h"
#include "foundation/TLogger.h"
#include "stages/cdr/TCDR.h"
#include "common/HostClockArray.h"
#include "common/SettingsOverride.h"
#include "stages/dfe/TDFE.h"
#include "stages/dfe/PrbsChannel.h"

namespace ORV {
namespace {

// Bit time and sample interval in seconds. 1e-10 / 2e-11 makes 5 samples per bit, the figure
// behind the literal 5s in the tests below and behind counts such as 20 decisions in a block of
// 100 samples.
const double kUI = 1e-10;
const double kDt = 2e-11;

// The extra items are appended inside the root, before its closing parenthesis, and replace
// nothing. Pass keys here that the base text lacks, such as DFE_PARM_BOPT or DFE_PARM_BAND; to
// change a key that is already in it, go through paramsWith.
std::string params(const std::string& extra = std::string())
{
    std::string s =
        "(dfe_model (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_NRZ) (DFE_PARM_GAIN 0.01)"
        " (DFE_PARM_NTAP 2)"
        " (DFE_PARM_LEVEL 1) (DFE_PARM_NAVE 1) (CDR_PARM_DELTA 1e-6) (CDR_PARM_ALPHA 0)"
        " (CDR_PARM_LOCK 8) (CDR_PARM_LOCTOL 1) (CDR_PARM_LOCLEN 10)";
    return s + extra + ")";
}

// A setting is given once: an override replaces the item of its name.
std::string paramsWith(const std::string& front)
{
    return orvtest::WithSettings(params(), front);
}

// Builds a model from parameter text and keeps what a test needs to run it. The model is declared
// after the tree it was built from, so it is destroyed first. The dfe pointer owns nothing: it
// points into the model's chain and is valid only while the model lives.
struct Model {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;
    TDFE* dfe = nullptr;
    double dt;

    explicit Model(const std::string& text, double sampleInterval = kDt) : dt(sampleInterval)
    {
        tree.Parse(text);
        model.reset(TAMIModel::BuildModel(tree, "dfe_model", dt, kUI));
        // back() on an empty chain is undefined, hence the check. The cast leaves dfe null when
        // the last stage is not a TDFE, which is why tests assert it before use.
        if (model && !model->Chain().empty())
            dfe = dynamic_cast<TDFE*>(model->Chain().back());
    }
    int Init()
    {
        // The impulse is built anew on each call, so a second Init on the same model starts from
        // the same input, whatever the first did to its buffer.
        std::vector<double> impulse = {0.5, 0.25, 0.125, 0.0};
        char* out = nullptr;
        char* msg = nullptr;
        // A std::string rather than a literal, because Init takes a writable char pointer.
        std::string in = "x";
        return model->Init(impulse.data(), static_cast<int>(impulse.size()), 0, dt, kUI,
                           &in[0], &out, &msg);
    }
};

// Checks that one flat parameter list feeds both the equaliser and the clock recovery it owns: the
// DFE_ keys are read back from the stage, the CDR_ keys from the object behind ClockRecovery().
TEST(DfeStage, KeysReachTheStageAndItsClockRecovery)
{
    Model m(params(" (DFE_PARM_BOPT \"yes\") (DFE_PARM_BAND 12)"));
    ASSERT_NE(m.dfe, nullptr);
    EXPECT_TRUE(m.model->KeepsStateFlag());
    EXPECT_EQ(m.dfe->StageName(), "DFE");
    EXPECT_EQ(m.dfe->GetValue("DFE_PARM_GAIN"), "0.01");
    EXPECT_EQ(m.dfe->GetValue("DFE_PARM_BOPT"), "yes");  // quotes removed
    ASSERT_NE(m.dfe->ClockRecovery(), nullptr);
    EXPECT_EQ(m.dfe->ClockRecovery()->StageName(), "CDR");
    EXPECT_EQ(m.dfe->ClockRecovery()->GetValue("CDR_PARM_LOCLEN"), "10");
    // The clock recovery is not a stage a chain may name.
    Model cdrOnly("(m (MDL_SUB_MODS CDR))");
    // The model itself is still built, so its chain can be asked for. Only the stage is missing,
    // and the constructor above then leaves dfe null.
    EXPECT_TRUE(cdrOnly.model->Chain().empty());
}

// Init raises the refusal given, or (null) returns 1.
void ExpectInit(Model& m, const char* refusal)
{
    // Neither 0 nor 1, so a throw out of Init cannot be mistaken for either of its results.
    int result = -1;
    std::string thrown;
    try {
        result = m.Init();
    } catch (const std::string& text) {
        // Stages raise their refusals as std::string. An exception of another type passes through
        // this helper and fails the test in the framework.
        thrown = text;
    }
    // A refusal of the model's timing is not thrown: Init returns 0 with it as the reason.
    if (thrown.empty() && result == 0)
        thrown = m.model->FailedInitReason();
    // The text must match in full. If a refusal is expected but Init succeeds, thrown is still
    // empty and the comparison fails, so a setting wrongly accepted is caught as well.
    if (refusal)
        EXPECT_EQ(thrown, refusal);
    else
        EXPECT_EQ(result, 1) << thrown;
}

// The gain limits in the refusals follow the formula they quote. With 11 taps, LEVEL 1 and NAVE 1
// it is 1 / (1 + 10 / 1) = 0.0909091, so 0.1 is refused; with NAVE 16 the divisor is capped at 8,
// giving 1 / (1 + 10 / 8) = 0.444, and 0.1 passes. LEVEL 2 with 16 taps and NAVE 100 gives 1 / (4
// x (1 + 15 / 8)) = 0.0869565. A new limit or a changed base setting in params() shifts these
// numbers.
TEST(DfeStage, SetupResultBySettings)
{
    struct Case {
        const char* front;
        // Compared word for word, with the limits printed in it. The CDR limits come from the base
        // settings too: 12.5 ps is 1/8 of the 100 ps bit, and the ALPHA limit of 1 is
        // CDR_PARM_LOCK 8 / 8.
        const char* refusal;  // null: Init succeeds
    };
    // Counts are integers in their range, checked before any history is made; every number is
    // the whole of its text (written as the shipped files write them, or as 4.0 and 1e1).
    const std::vector<Case> cases = {
        {"", nullptr},
        {"(DFE_PARM_NTAP 0)", nullptr},
        {"(DFE_PARM_NTAP 4.0) (CDR_PARM_LOCK 1e1) (DFE_PARM_GAIN \" +1e-2 \")", nullptr},
        {"(DFE_PARM_NTAP -1)", "DFE: DFE_PARM_NTAP \"-1\" is not an integer from 0 to 65536"},
        {"(DFE_PARM_NTAP 2x)", "DFE: DFE_PARM_NTAP \"2x\" is not a number"},
        {"(DFE_PARM_NTAP 2.5)", "DFE: DFE_PARM_NTAP \"2.5\" is not an integer from 0 to 65536"},
        {"(DFE_PARM_NTAP 100000000)",
         "DFE: DFE_PARM_NTAP \"100000000\" is not an integer from 0 to 65536"},
        {"(DFE_PARM_GAIN abc)", "DFE: DFE_PARM_GAIN \"abc\" is not a number"},
        {"(DFE_PARM_NTAP many)", "DFE: DFE_PARM_NTAP \"many\" is not a number"},
        {"(CDR_PARM_LOCK none)", "CDR: CDR_PARM_LOCK \"none\" is not a number"},
        {"(CDR_PARM_DELTA tiny)", "CDR: CDR_PARM_DELTA \"tiny\" is not a number"},
        {"(DFE_PARM_BAND 12GHz)", "DFE: DFE_PARM_BAND \"12GHz\" is not a number"},
        // Every number within its range, ends included; a setting the stage needs is refused
        // when absent.
        {"(DFE_PARM_GAIN 0) (DFE_PARM_LEVEL 10) (DFE_PARM_NAVE 0) (DFE_PARM_BAND 1000)", nullptr},
        {"(DFE_PARM_GAIN 0.5) (DFE_PARM_NAVE 1048576) (DFE_PARM_BOPT no)", nullptr},
        {"(DFE_PARM_LEVEL 1e-6) (DFE_PARM_GAIN 5e11)", nullptr},
        {"(DFE_PARM_GAIN 1e308)", "DFE: DFE_PARM_GAIN \"1e308\" is not a number from 0 to 0.5 "
                                  "(1 / (DFE_PARM_LEVEL^2 x (1 + (DFE_PARM_NTAP - 1) / "
                                  "min(DFE_PARM_NAVE, 8))): above it an update overshoots the "
                                  "error it corrects)"},
        {"(DFE_PARM_GAIN -1e-3)", "DFE: DFE_PARM_GAIN \"-1e-3\" is not a number from 0 to 0.5 "
                                  "(1 / (DFE_PARM_LEVEL^2 x (1 + (DFE_PARM_NTAP - 1) / "
                                  "min(DFE_PARM_NAVE, 8))): above it an update overshoots the "
                                  "error it corrects)"},
        {"(DFE_PARM_NTAP 0) (DFE_PARM_GAIN 1.01)",
         "DFE: DFE_PARM_GAIN \"1.01\" is not a number from 0 to 1 (1 / (DFE_PARM_LEVEL^2 x (1 + "
         "(DFE_PARM_NTAP - 1) / min(DFE_PARM_NAVE, 8))): above it an update overshoots the error "
         "it corrects)"},
        // Averaging counts up to 8 decisions: the gains public models ship at 11 to 40 taps.
        {"(DFE_PARM_GAIN 0.1) (DFE_PARM_NTAP 16) (DFE_PARM_NAVE 100)", nullptr},
        {"(DFE_PARM_GAIN 0.1) (DFE_PARM_NTAP 11) (DFE_PARM_NAVE 16)", nullptr},
        {"(DFE_PARM_GAIN 0.17) (DFE_PARM_NTAP 40) (DFE_PARM_NAVE 16)", nullptr},
        {"(DFE_PARM_GAIN 0.1) (DFE_PARM_NTAP 16) (DFE_PARM_LEVEL 2) (DFE_PARM_NAVE 100)",
         "DFE: DFE_PARM_GAIN \"0.1\" is not a number from 0 to 0.0869565 (1 / (DFE_PARM_LEVEL^2 "
         "x (1 + (DFE_PARM_NTAP - 1) / min(DFE_PARM_NAVE, 8))): above it an update overshoots "
         "the error it corrects)"},
        {"(DFE_PARM_GAIN 0.1) (DFE_PARM_NTAP 11)",
         "DFE: DFE_PARM_GAIN \"0.1\" is not a number from 0 to 0.0909091 (1 / (DFE_PARM_LEVEL^2 "
         "x (1 + (DFE_PARM_NTAP - 1) / min(DFE_PARM_NAVE, 8))): above it an update overshoots "
         "the error it corrects)"},
        {"(DFE_PARM_GAIN \"\")", "DFE: DFE_PARM_GAIN is absent"},
        {"(DFE_PARM_LEVEL 1e308)", "DFE: DFE_PARM_LEVEL \"1e308\" is not a number from 1e-06 to "
                                   "10 (V: the decision level of the slicer)"},
        {"(DFE_PARM_LEVEL 0)", "DFE: DFE_PARM_LEVEL \"0\" is not a number from 1e-06 to 10 (V: "
                               "the decision level of the slicer)"},
        {"(DFE_PARM_LEVEL \"\")", "DFE: DFE_PARM_LEVEL is absent"},
        {"(DFE_PARM_NAVE -2)", "DFE: DFE_PARM_NAVE \"-2\" is not an integer from 0 to 1048576 "
                               "(decisions averaged before an update of the taps; 0: no update)"},
        {"(DFE_PARM_NAVE 1048577)",
         "DFE: DFE_PARM_NAVE \"1048577\" is not an integer from 0 to 1048576 (decisions averaged "
         "before an update of the taps; 0: no update)"},
        {"(DFE_PARM_NAVE \"\")", "DFE: DFE_PARM_NAVE is absent"},
        {"(DFE_PARM_BAND 1e4)", "DFE: DFE_PARM_BAND \"1e4\" is not a number from 0 to 1000 (GHz; "
                                "without effect)"},
        {"(DFE_PARM_BOPT 1)", "DFE: DFE_PARM_BOPT \"1\" is not F, T, FALSE, TRUE, N, Y, NO or YES"},
        {"(CDR_PARM_DELTA 0) (CDR_PARM_ALPHA 1) (CDR_PARM_LOCTOL 100)", nullptr},
        {"(CDR_PARM_DELTA 12.5) (CDR_PARM_ALPHA 0) (CDR_PARM_LOCTOL 0)", nullptr},
        {"(CDR_PARM_DELTA 75)", "CDR: CDR_PARM_DELTA \"75\" is not a number from 0 to 12.5 (ps: a "
                                "phase step of at most 1/8 of the bit time of 1e-10 s)"},
        {"(CDR_PARM_DELTA 1e9)", "CDR: CDR_PARM_DELTA \"1e9\" is not a number from 0 to 12.5 (ps: "
                                 "a phase step of at most 1/8 of the bit time of 1e-10 s)"},
        {"(CDR_PARM_DELTA -0.5)", "CDR: CDR_PARM_DELTA \"-0.5\" is not a number from 0 to 12.5 "
                                  "(ps: a phase step of at most 1/8 of the bit time of 1e-10 s)"},
        {"(CDR_PARM_DELTA \"\")", "CDR: CDR_PARM_DELTA is absent"},
        {"(CDR_PARM_ALPHA 1e5)", "CDR: CDR_PARM_ALPHA \"1e5\" is not a number from 0 to 1 "
                                 "(CDR_PARM_LOCK 8 / 8: the frequency path's gain ALPHA / LOCK of "
                                 "the step at most 1/8 of the phase path's; above it the loop "
                                 "slips bits)"},
        {"(CDR_PARM_ALPHA 1.01)", "CDR: CDR_PARM_ALPHA \"1.01\" is not a number from 0 to 1 "
                                  "(CDR_PARM_LOCK 8 / 8: the frequency path's gain ALPHA / LOCK of "
                                  "the step at most 1/8 of the phase path's; above it the loop "
                                  "slips bits)"},
        {"(CDR_PARM_ALPHA \"\")", "CDR: CDR_PARM_ALPHA is absent"},
        {"(CDR_PARM_LOCTOL 101)", "CDR: CDR_PARM_LOCTOL \"101\" is not a number from 0 to 100 "
                                  "(relative to the correction step: from 1 up every correction "
                                  "history but a one-sided one passes)"},
        {"(CDR_PARM_LOCTOL -1e-13)", "CDR: CDR_PARM_LOCTOL \"-1e-13\" is not a number from 0 to "
                                     "100 (relative to the correction step: from 1 up every "
                                     "correction history but a one-sided one passes)"},
        {"(CDR_PARM_LOCTOL \"\")", "CDR: CDR_PARM_LOCTOL is absent"},
        {"(CDR_PARM_LOCK 0)", "CDR: CDR_PARM_LOCK \"0\" is not an integer from 1 to 65536"},
        {"(CDR_PARM_LOCK -4)", "CDR: CDR_PARM_LOCK \"-4\" is not an integer from 1 to 65536"},
        {"(CDR_PARM_LOCK 1e300)", "CDR: CDR_PARM_LOCK \"1e300\" is not an integer from 1 to 65536"},
        {"(CDR_PARM_LOCK 0e300)", "CDR: CDR_PARM_LOCK \"0e300\" is not an integer from 1 to 65536"},
        {"(CDR_PARM_LOCLEN -1)", "CDR: CDR_PARM_LOCLEN \"-1\" is not an integer from 0 to 65536"},
        {"(CDR_PARM_LOCLEN 100000000)",
         "CDR: CDR_PARM_LOCLEN \"100000000\" is not an integer from 0 to 65536"},
        {"(CDR_PARM_DELTA 0.5ps)", "CDR: CDR_PARM_DELTA \"0.5ps\" is not a number"},
    };
    for (const Case& c : cases) {
        // Names the settings in failures reported from inside ExpectInit, where the case would
        // otherwise not be visible.
        SCOPED_TRACE(c.front);
        // A new model for each case, so that a refusal leaves nothing behind for the next. Refused
        // settings still build a model and a stage: the refusal comes from Init, not from
        // BuildModel.
        Model m(paramsWith(c.front));
        ASSERT_NE(m.dfe, nullptr);
        ExpectInit(m, c.refusal);
        // A block after a refusal runs no stage and reports no clock; otherwise it ends its
        // clock list after its 20 decisions.
        std::vector<double> wave(100, 1.0), clock(100, 5.0);
        EXPECT_EQ(m.model->GetWave(wave.data(), 100, clock.data(), nullptr), c.refusal ? 0 : 1);
        // The array was filled with 5.0, so a -1 here must have been written by GetWave. After 100
        // samples at 5 per bit the times take entries 0 to 19 and the end mark entry 20; after a
        // refusal the mark stands first.
        EXPECT_EQ(clock[c.refusal ? 0 : 20], -1.0);
        if (c.refusal)
            EXPECT_EQ(wave, std::vector<double>(100, 1.0));
    }
}

// The response holds NTAP + 1 bits, so its length grows with the samples per bit. At 1e-15 s that
// is 3 x 1e5 = 3e5 samples, under the 1048576 allowed; at 1e-16 s it is 3e6. Only one whole bit of
// 1e6 samples fits there, and it is taken by the bit itself, so the refusal gives 0 as the highest
// tap count.
TEST(DfeStage, ImpulseResponseTooLongToHoldFailsSetup)
{
    // Two taps: the response spans three bits of samples.
    struct Case {
        double dt;
        const char* refusal;  // null: Init succeeds
    };
    const Case cases[] = {
        {kDt, nullptr},
        {1e-15, nullptr},  // 1e5 samples per bit
        // 1e6 samples per bit: 3e6 samples, refused before the histories are made.
        {1e-16, "DFE: DFE_PARM_NTAP \"2\" is not an integer from 0 to 0 (its impulse response of "
                "NTAP + 1 bits at 1000000 samples per bit holds at most 1048576 samples)"},
        // 1e7 samples per bit: not even the tap of the bit itself would fit; the model refuses
        // such a timing first.
        {1e-17, "Sample interval 1e-17 s (AMI_Init's sample_interval) gives 1e+07 samples per bit "
                "of 1e-10 s; the model runs 1 to 1048576 (a bit's samples within one impulse "
                "response)."},
    };
    // The sample interval goes to both BuildModel and Init through Model, so the two agree in each
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Model m(params(), c.dt);
        ASSERT_NE(m.dfe, nullptr);
        ExpectInit(m, c.refusal);
        std::vector<double> wave(100, 1.0), clock(101, 5.0);
        EXPECT_EQ(m.model->GetWave(wave.data(), 100, clock.data(), nullptr), c.refusal ? 0 : 1);
        // Holds for the refused cases as well: a model whose Init failed must not be left with an
        // oversized response.
        EXPECT_LE(m.dfe->ImpulseResponse().size(), MAX_IMPULSE_TAPS);
    }
}

// Copies log output into text for as long as the object lives. The destructor detaches the stream
// before text is destroyed, so the global logger keeps no dangling pointer. It sets null rather
// than the stream that was there before, so two captures must not overlap in time.
struct TLogCapture {
    std::ostringstream text;
    TLogCapture() { TLogger::Instance().SetSecondStream(&text); }
    ~TLogCapture() { TLogger::Instance().SetSecondStream(nullptr); }
};

// Counts occurrences, overlapping ones included, since the search resumes one character after the
// last hit: "aa" is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// With LEVEL 1.5 the duo-binary thresholds lie at half the level, 0.75, and the PAM4 ones at 0 and
// two thirds of it, 1.0. A sample of 0.7 therefore falls in the middle duo-binary band (0) and in
// the PAM4 band between 0 and 1 (1/3). NRZ reports no thresholds, yet still decides.
TEST(DfeStage, SlicerThresholdsFollowTheModelModulation)
{
    struct Case {
        const char* front;
        std::vector<double> thresholds;
        double slice07;  // decision of a sample of 0.7 (LEVEL 1.5)
    };
    const std::vector<Case> cases = {
        {"", {}, 1.0},
        {"(MDL_MOD_TYPE mod_type_duo_binary)", {-0.75, 0.75}, 0.0},
        {"(MDL_MOD_TYPE MOD_TYPE_PAM4)", {-1.0, 0.0, 1.0}, 1.0 / 3.0},
        {"(MDL_MOD_TYPE PAM4)", {}, 0.0},  // no modulation the slicer knows: decides 0
    };
    for (const Case& c : cases) {
        // Made before the model, so that messages logged while it is built are captured along with
        // those of Init.
        TLogCapture log;
        Model m(paramsWith(std::string(c.front) + " (DFE_PARM_LEVEL 1.5)"));
        // An unknown modulation is no refusal: Init succeeds and the log is the only notice.
        ASSERT_EQ(m.Init(), 1) << c.front;
        EXPECT_EQ(m.dfe->Engine()->Thresholds(), c.thresholds) << c.front;
        EXPECT_EQ(m.dfe->Slice(0.7).decision, c.slice07) << c.front;
        // A modulation the slicer does not know is warned, naming it.
        const bool unknown = c.slice07 == 0.0 && c.thresholds.empty();
        // A decision of 0 alone does not mark the unknown modulation, as duo-binary also decides 0
        // for 0.7, nor does an empty threshold list, as NRZ has one. Only both together do, and
        // the other cases must not log the warning.
        EXPECT_EQ(countOf(log.text.str(), "DFE: MDL_MOD_TYPE \"PAM4\" is none of MOD_TYPE_NRZ, "
                                          "MOD_TYPE_DUO_BINARY, MOD_TYPE_PAM4: the DFE makes no "
                                          "decisions"),
                  unknown ? 1u : 0u)
            << c.front << log.text.str();
    }
}

// What a run leaves behind, copied out of the model. The clock holds the times of all blocks
// joined, without the -1 that ends each block's list.
struct Result {
    std::vector<double> wave;
    std::vector<double> clock;
    std::vector<double> weights;
    std::vector<double> impulse;
};

// Feeds the input in blocks and gathers the results, so that runs with different block sizes can
// be compared. blockSize must be positive: with 0 the offset would not advance and the loop would
// not end.
Result runModel(const std::string& text, const std::vector<double>& input, int blockSize)
{
    Model m(text);
    EXPECT_EQ(m.Init(), 1);
    Result r;
    r.wave = input;
    for (std::size_t off = 0; off < input.size(); off += blockSize) {
        // The last block may be shorter: 10000 samples in blocks of 1024 leave 784 for the tenth.
        const int n = static_cast<int>(std::min<std::size_t>(blockSize, input.size() - off));
        std::vector<double> clock(n, 0.0);
        // GetWave works in place, so r.wave turns from input to output block by block while the
        // caller's input stays as it was.
        EXPECT_EQ(m.model->GetWave(r.wave.data() + off, n, clock.data(), nullptr), 1);
        // The index is tested first, so a list without a -1 ends at the array's end instead of
        // being read past it.
        for (int i = 0; i < n && clock[i] != -1.0; ++i)
            r.clock.push_back(clock[i]);
    }
    // The weights are copied, since the model and its engine are destroyed on return.
    r.weights.assign(m.dfe->Engine()->Weights().begin(), m.dfe->Engine()->Weights().end());
    r.impulse = m.dfe->ImpulseResponse();
    return r;
}

// 2000 bits of 5 samples make 10000 samples, so the first run is a single block and serves as
// reference for the cut one. The taps start at zero and must settle within this run, to 1e-6 of
// 0.1 and 0.3.
TEST(DfeStage, PrbsChannelThroughTheModel)
{
    const std::vector<int> bits = test::prbs7Bits(2000);
    const std::vector<double> wave = test::isiChannel(bits, 5);
    const Result whole = runModel(params(), wave, 10000);
    ASSERT_EQ(whole.clock.size(), 2000u);
    ASSERT_EQ(whole.weights.size(), 2u);
    EXPECT_NEAR(whole.weights[0], 0.1, 1e-6);
    EXPECT_NEAR(whole.weights[1], 0.3, 1e-6);
    // Impulse response: 1, then minus each weight at its UI (5 samples per UI).
    ASSERT_EQ(whole.impulse.size(), 15u);
    // Three bits of 5 samples make the 15 entries. The weights enter negated because the equaliser
    // subtracts their contribution, and the comparison is exact since the response must hold the
    // very weights the engine ends with.
    EXPECT_EQ(whole.impulse[0], 1.0);
    EXPECT_EQ(whole.impulse[5], -whole.weights[0]);
    EXPECT_EQ(whole.impulse[10], -whole.weights[1]);
    for (std::size_t k = 0; k < bits.size(); ++k)
        ASSERT_EQ(whole.wave[5 * k + 3] > 0, bits[k] == 1) << k;  // the decision samples

    // 1024 is no multiple of 5, so block edges fall inside bits and the engine must carry its
    // position from one call to the next. The wave has to match exactly, while the clock times are
    // allowed a rounding difference of 1e-20 s.
    const Result cut = runModel(params(), wave, 1024);
    EXPECT_EQ(cut.wave, whole.wave);
    ASSERT_EQ(cut.clock.size(), whole.clock.size());
    for (std::size_t i = 0; i < cut.clock.size(); ++i)
        ASSERT_NEAR(cut.clock[i], whole.clock[i], 1e-20) << i;

    // With the bit pattern switched on, all five samples of a bit carry its decision as 1.0 or
    // -1.0, not just the one at the decision instant.
    const Result pattern = runModel(params(" (DFE_PARM_BOPT True)"), wave, 10000);
    ASSERT_EQ(pattern.wave.size(), wave.size());
    for (std::size_t k = 0; k < bits.size(); ++k)
        for (int s = 0; s < 5; ++s)
            ASSERT_EQ(pattern.wave[5 * k + s], bits[k] ? 1.0 : -1.0) << k;
}

// The two inputs come from one wave of 3000 samples. The first stops after 503, three samples into
// bit 100, so timing carried over by mistake would show; the second begins at sample 1000, the
// start of bit 200, and holds 400 whole bits.
TEST(DfeStage, NewInitRestartsTimingAndTapsButNotTheClock)
{
    const std::vector<double> wave = test::isiChannel(test::prbs7Bits(600), 5);
    const std::vector<double> first(wave.begin(), wave.begin() + 503);  // ends inside a UI
    const std::vector<double> second(wave.begin() + 1000, wave.end());

    // Taps: zeroed by the new Init; the clock recovery keeps its lock.
    {
        Model m(params());
        ASSERT_EQ(m.Init(), 1);
        // A copy, because GetWave overwrites the block it is given.
        std::vector<double> block = first;
        ASSERT_EQ(m.model->GetWave(block.data(), 503, nullptr, nullptr), 1);
        // Shows that the tap has moved, without which the zeros after the next Init would prove
        // nothing.
        ASSERT_NE(m.dfe->Engine()->Weights()[1], 0.0);
        ASSERT_EQ(m.Init(), 1);
        EXPECT_EQ(m.dfe->Engine()->Weights()[0], 0.0);
        EXPECT_EQ(m.dfe->Engine()->Weights()[1], 0.0);
        EXPECT_TRUE(m.dfe->ClockRecovery()->Loop().Locked());
    }
    // Timing: after the new Init a block is sampled like a first block (gain 0 keeps the taps
    // out of it), while the reported clock runs on.
    const std::string noGain = paramsWith("(DFE_PARM_GAIN 0)");
    Model again(noGain);
    ASSERT_EQ(again.Init(), 1);
    std::vector<double> block = first, clock(first.size());
    ASSERT_EQ(again.model->GetWave(block.data(), 503, clock.data(), nullptr), 1);
    // Read before the new Init, as the value that the clock reported afterwards must continue
    // from.
    const double next = again.dfe->Engine()->NextClockTime();
    ASSERT_GT(next, 0.0);
    ASSERT_EQ(again.Init(), 1);
    std::vector<double> outAgain = second, clockAgain(second.size());
    ASSERT_EQ(again.model->GetWave(outAgain.data(), int(second.size()), clockAgain.data(),
                                   nullptr), 1);
    // Copied at once, to be compared with a model that sees the second block as its very first.
    const std::vector<int> bitsAgain = again.dfe->Engine()->Bits();

    Model fresh(noGain);
    ASSERT_EQ(fresh.Init(), 1);
    std::vector<double> outFresh = second, clockFresh(second.size());
    ASSERT_EQ(fresh.model->GetWave(outFresh.data(), int(second.size()), clockFresh.data(),
                                   nullptr), 1);

    EXPECT_EQ(bitsAgain, fresh.dfe->Engine()->Bits());
    EXPECT_EQ(bitsAgain.size(), second.size() / 5);
    // The clock goes on from next, which is reported once: with the block that held it (503
    // samples end after it) or, had it lain beyond, first after the new Init.
    std::size_t reported = 0;
    while (reported < clock.size() && clock[reported] != -1.0)
        ++reported;
    // Guards the index reported - 1 on the next line.
    ASSERT_GT(reported, 0u);
    EXPECT_EQ(clock[reported - 1], next);
    // The time already given out with the first block must not come again after the new Init.
    EXPECT_NE(clockAgain[0], next);
    // The lists are shifted by one: next stands where the fresh model has entry 0, so entry i of
    // the resumed clock, counted from next, matches entry i + 1 of the fresh one. The bound on i +
    // 1 keeps the look-ahead inside the array.
    for (std::size_t i = 0; i + 1 < clockFresh.size() && clockFresh[i + 1] != -1.0; ++i)
        ASSERT_NEAR(clockAgain[i] - next, clockFresh[i + 1], 1e-18) << i;
}


// A model bit time half the host's makes the clock recovery decide twice per host bit: each
// block's array still gets one time per bit it starts and the -1, in order, and the times that
// find no room are dropped with one warning per Init.
TEST(DfeStage, DecisionsBeyondTheHostsBitsAreDroppedWithOneWarning)
{
    // 400 host bits make 2000 samples, run as 20 blocks of 100. At half the bit time each block
    // brings about 40 decisions but has room for 20 times, so roughly 400 of 800 are left over in
    // a run.
    const std::vector<double> wave = test::isiChannel(test::prbs7Bits(400), 5);
    // A DELTA of 0 takes away the phase step, so the decision rate stays at two per host bit.
    Model m(paramsWith("(MDL_BIT_TIME 5e-11) (CDR_PARM_DELTA 0)"));
    const std::string warning =
        "DFE: the clock recovery decides more often than the host's blocks start bits (5 samples "
        "per bit, AMI_Init's bit_time over its sample_interval): the oldest clock times waiting "
        "for room in the host's clock arrays (the bits a block starts + 1 entries) are not "
        "reported; logged once per AMI_Init";
    // Lives across both runs, so the warnings add up: one after the first Init, two after the
    // second.
    TLogCapture log;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(m.Init(), 1);
        std::vector<double> out = wave, times;
        for (std::size_t off = 0; off < wave.size(); off += 100) {
            orvtest::THostClockArray clock(int64_t(off), 100, {5, 1});
            ASSERT_EQ(m.model->GetWave(out.data() + off, 100, clock.Data(), nullptr), 1);
            // The canary shows that nothing was written past the array, the terminator that the
            // list is ended within it, even though more times are waiting than fit.
            ASSERT_TRUE(clock.CanaryKept() && clock.Terminated());
            EXPECT_EQ(clock.Times().size(), 20u);
            for (double t : clock.Times())
                times.push_back(t);
        }
        // Checked over the joined blocks of a run, so that dropping times may leave gaps but must
        // not repeat one or put it out of order.
        for (std::size_t i = 1; i < times.size(); ++i)
            ASSERT_GT(times[i], times[i - 1]) << i;
        // Set well below the 400 or so expected, because some times may still be waiting, not yet
        // dropped, when the run ends.
        EXPECT_GT(m.dfe->Engine()->ClocksDropped(), 300);
        EXPECT_EQ(countOf(log.text.str(), warning), std::size_t(run)) << log.text.str();
    }
}

// The band is accepted and range-checked but must not reach the signal. Both runs use the same
// blocks and arithmetic, so wave and clock are compared exactly, with no tolerance.
TEST(DfeStage, BandSettingChangesNothing)
{
    const std::vector<double> wave = test::isiChannel(test::prbs7Bits(400), 5);
    const Result plain = runModel(params(), wave, 512);
    const Result band = runModel(params(" (DFE_PARM_BAND 3.5)"), wave, 512);
    EXPECT_EQ(plain.wave, band.wave);
    EXPECT_EQ(plain.clock, band.clock);
}

}  // namespace
}  // namespace ORV

// The digital filter stage inside a built-in model: key handling, design selection, failures,
// processing, the report and its response file.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "common/LinTestUtil.h"
#include "stages/dsp/TDSP.h"
#include "stages/dsp/kit/Catalogue.h"
#include "stages/dsp/DspTestUtil.h"
#include "wfm/raw/TRawReader.h"

namespace ORV {
namespace {

using dsptest::TTempDir;

// Drives the filter stage through a model built from parameter text and checks what it accepts,
// computes and writes. Each test makes a small model, runs Setup on its stage, and then looks at
// the design, the filtered samples or the files on disk. Filter output is compared exactly with a
// separately created library filter that is given the stage's own parameters. Setup comes before
// Process; later changes of a setting take effect at the next Setup.
const double kDt = 1e-12;

// Holds a one-stage model and its parameter tree. dsp is borrowed from the model's chain and is
// valid only while the model lives; it stays null if no such stage was built, which is why some
// tests assert it first.
struct Stage {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;
    TDSP* dsp = nullptr;

    explicit Stage(const std::string& items, double dt = kDt)
    {
        tree.Parse("(dsptest (MDL_SUB_MODS DSP) " + items + ")");
        model.reset(TAMIModel::BuildModel(tree, "dsptest", dt, 1e-10));
        if (model && !model->Chain().empty())
            dsp = dynamic_cast<TDSP*>(model->Chain()[0]);
    }
};

// Gives a repeatable test wave: a slow sine plus a jagged part of at most 0.3. For i = 1 the
// remainder is 2, so the jagged part is 0.3 * (2 - 6) / 6 = -0.2. The product i * 7919 fits a
// 32-bit int up to i = 271181.
std::vector<double> Ramp(int n)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = std::sin(0.05 * i) + 0.3 * ((i * 7919) % 13 - 6) / 6.0;
    return v;
}

// Reads in binary mode so that line ends arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for a directory as well as a file; every failure of stat counts as absence.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a table of settings through Setup. An accepted row must name its design and filter to
// finite numbers; a refused row must leave both the samples and the design untouched by any
// filter.
TEST(DspStage, SelectionByKeys)
{
    // Each row gives either a design or a refusal and leaves the other null; the loop branches on
    // design.
    struct Case {
        const char* items;
        const char* design;   // expected design name when set up, or null
        int transition;       // smoothing samples of the object
        const char* refusal;  // the start of the refusal when not set up
    };
    // Every key the row does not give takes these values.
    const std::vector<std::pair<std::string, std::string>> defaults = {
        {"AMI_DSP_ORDER", "4"}, {"AMI_DSP_FC", "5e10"}, {"AMI_DSP_Q", "0.7"}, {"AMI_DSP_RIPPLE", "1"}};
    const std::vector<Case> cases = {
        // Q 0 makes the cookbook low pass unrealisable: refused by its range.
        {"(AMI_DSP_Q 0)", nullptr, 0, "DSP: AMI_DSP_Q \"0\" is not a number from 0.001 to 1000"},
        {"(AMI_DSP_FTNAME flt_name_butter)", "Butterworth Low Pass", 0, nullptr},
        {"(AMI_DSP_FTNAME BUTTER)", nullptr, 0, "DSP: AMI_DSP_FTNAME \"BUTTER\" is not FLT_NAME_BIQUAD"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FTTYPE \"FLT_TYPE_LP, FLT_TYPE_HP\")",
         "Butterworth High Pass", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_ELLIPT) (AMI_DSP_FTTYPE FLT_TYPE_LS)", nullptr, 0,
         "DSP: AMI_DSP_FTNAME \"FLT_NAME_ELLIPT\" has no design of AMI_DSP_FTTYPE \"FLT_TYPE_LS\": "
         "FLT_NAME_ELLIPT designs FLT_TYPE_LP, FLT_TYPE_HP, FLT_TYPE_BP or FLT_TYPE_BG"},
        {"(AMI_DSP_FTNAME FLT_NAME_BESSEL) (AMI_DSP_FTTYPE FLT_TYPE_HS)", nullptr, 0,
         "DSP: AMI_DSP_FTNAME \"FLT_NAME_BESSEL\" has no design of AMI_DSP_FTTYPE \"FLT_TYPE_HS\": "
         "FLT_NAME_BESSEL designs FLT_TYPE_LP, FLT_TYPE_HP, FLT_TYPE_BP, FLT_TYPE_BG or "
         "FLT_TYPE_LS"},
        {"(AMI_DSP_FTNAME FLT_NAME_LEGEND) (AMI_DSP_FTTYPE FLT_TYPE_BS)", nullptr, 0,
         "DSP: AMI_DSP_FTNAME \"FLT_NAME_LEGEND\" has no design of AMI_DSP_FTTYPE \"FLT_TYPE_BS\": "
         "FLT_NAME_LEGEND designs FLT_TYPE_LP, FLT_TYPE_HP, FLT_TYPE_BP or FLT_TYPE_BG"},
        {"(AMI_DSP_FTNAME flt_name_legend) (AMI_DSP_FTTYPE Flt_Type_Ls)", nullptr, 0,
         "DSP: AMI_DSP_FTNAME \"flt_name_legend\" has no design of AMI_DSP_FTTYPE \"Flt_Type_Ls\""},
        {"(AMI_DSP_FTNAME FLT_NAME_CHEBY1) (AMI_DSP_FTTYPE FLT_TYPE_HP)", "Chebyshev I High Pass", 0, nullptr},
        // A setting the design does not read is held to its range all the same; the band's width
        // only where the family reads one (in Hz for a prototype family).
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_GAIN 1e308)", nullptr, 0,
         "DSP: AMI_DSP_GAIN \"1e308\" is not a number from -60 to 60 (dB)"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_BW 9e11)", nullptr, 0,
         "DSP: AMI_DSP_BW \"9e11\" is not above 0 and below half the sample rate"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_A1 1)", nullptr, 0,
         "DSP: AMI_DSP_A1 \"1\" is not above -1 and below 1"},
        {"(AMI_DSP_BW 9e11) (AMI_DSP_ORDER 0)", "RBJ Low Pass", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTCUST FLT_CUST_1POLE) (AMI_DSP_A1 0.5) "
         "(AMI_DSP_B1 -1) (AMI_DSP_BW -1) (AMI_DSP_Q 1e4)",
         nullptr, 0, "DSP: AMI_DSP_Q \"1e4\" is not a number from 0.001 to 1000"},
        {"(AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTTYPE FLT_TYPE_BP) (AMI_DSP_PD 0.5) (AMI_DSP_PA 1) "
         "(AMI_DSP_ZD 1) (AMI_DSP_ZA 2)",
         "Custom Two-Pole", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTTYPE FLT_TYPE_BP)", nullptr, 0,
         "DSP: AMI_DSP_PD is absent: the Custom Two-Pole filter takes it"},
        {"(AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTCUST FLT_CUST_1POLE) (AMI_DSP_A1 0.5) "
         "(AMI_DSP_B1 -1)",
         "Custom One-Pole", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_CUSTOM) (AMI_DSP_FTCUST FLT_CUST_1POLE) (AMI_DSP_A1 1) "
         "(AMI_DSP_B1 -1)",
         nullptr, 0, "DSP: AMI_DSP_A1 \"1\" is not above -1 and below 1"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_SMOOTH true)", "Butterworth Low Pass", 1024, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_SMOOTH T)", "Butterworth Low Pass", 1024, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_SMOOTH f)", "Butterworth Low Pass", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_SMOOTH 1)", nullptr, 0,
         "DSP: AMI_DSP_SMOOTH \"1\" is not FALSE, TRUE, F or T"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_SMOOTH YES)", nullptr, 0,
         "DSP: AMI_DSP_SMOOTH \"YES\" is not FALSE, TRUE, F or T"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 50)", "Butterworth Low Pass", 0, nullptr},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FC 6e11)", nullptr, 0,
         "DSP: AMI_DSP_FC \"6e11\" is not above 0 and below half the sample rate, 5e+11 Hz"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FTTYPE FLT_TYPE_BP) (AMI_DSP_BW 9e11)", nullptr, 0,
         "DSP: AMI_DSP_BW \"9e11\" is not above 0 and below half the sample rate"},
        {"(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FTTYPE FLT_TYPE_BP) (AMI_DSP_FC 4e11) (AMI_DSP_BW 3e11)",
         nullptr, 0,
         "DSP: the Butterworth Band Pass filter of AMI_DSP_ORDER \"4\", AMI_DSP_FC \"4e11\", "
         "AMI_DSP_BW \"3e11\" at a sample rate of 1e+12 Hz cannot be realised"},
    };
    for (const Case& c : cases) {
        std::string items = c.items;
        // The trailing space makes the search match a whole key. The row "(AMI_DSP_Q 0)" therefore
        // gains order 4, cutoff 5e10 and ripple 1 but keeps its own Q of 0.
        for (const auto& d : defaults)
            if (items.find(d.first + " ") == std::string::npos)
                items += " (" + d.first + " " + d.second + ")";
        Stage s(items);
        ASSERT_NE(s.dsp, nullptr) << c.items;
        bool ok = false;
        // The helper returns the refusal text, empty when there is none, and stores the result of
        // Setup in ok.
        const std::string refusal = lintest::SetupRefusal(*s.dsp, &ok);
        std::vector<double> x = Ramp(64), before = x;
        if (!c.design) {
            // rfind with position 0 can match only at the start, so a row may give just the
            // opening of a long message.
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << c.items << ": " << refusal;
            // A refused stage must report failure from Process and hand the samples back as they
            // came, with no design in place.
            EXPECT_FALSE(s.dsp->Process(x.data(), int(x.size()), nullptr)) << c.items;
            EXPECT_EQ(x, before) << c.items;
            EXPECT_EQ(s.dsp->Design(), nullptr);
            continue;
        }
        EXPECT_TRUE(ok) << c.items << ": " << refusal;
        EXPECT_TRUE(s.dsp->Process(x.data(), int(x.size()), nullptr)) << c.items;
        ASSERT_NE(s.dsp->Design(), nullptr);
        EXPECT_STREQ(s.dsp->Design()->Name(), c.design) << c.items;
        // Smoothing shows up as 1024 transition samples in the created filter, and 0 when it is
        // off.
        EXPECT_EQ(s.dsp->Design()->TransitionSamples(), c.transition) << c.items;
        for (double v : x)
            ASSERT_TRUE(std::isfinite(v)) << c.items;
    }
}

// Both cutoff and Q are absent here, and the message names the cutoff, so this also fixes which
// missing setting is reported first.
TEST(DspStage, WithoutKeysTheDefaultLowPassIsRefusedNamingItsCutoff)
{
    // No keys: the cookbook low pass with fc 0 and Q 0 would turn every sample into NaN.
    Stage s("");
    ASSERT_NE(s.dsp, nullptr);
    EXPECT_EQ(lintest::SetupRefusal(*s.dsp), "DSP: AMI_DSP_FC is absent: the RBJ Low Pass filter takes it");
    std::vector<double> x = Ramp(32), before = x;
    EXPECT_FALSE(s.dsp->Process(x.data(), int(x.size()), nullptr));
    EXPECT_EQ(x, before);
}

// Follows numeric settings from their text to the design's parameters: accepted spellings, refused
// ones, a failed change on a working stage, and the order in which a design takes its values.
TEST(DspStage, NumbersOfTheSettings)
{
    // The sections are pole pairs, with a single pole counting as one more: order 5 has two pairs
    // and one single pole, hence 3, and order 50 has 25.
    struct Case {
        const char* order;
        double setting;
        size_t sections;
    };
    for (const Case& c : std::vector<Case>{{"4", 4.0, 2}, {"4.0", 4.0, 2}, {"5", 5.0, 3}, {"50", 50.0, 25}}) {
        Stage s(std::string("(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FC 5e10) (AMI_DSP_ORDER ") +
                c.order + ")");
        ASSERT_TRUE(s.dsp->Setup()) << c.order;
        EXPECT_EQ(s.dsp->Settings()[TDSP::KEY_ORDER], c.setting);
        // Index 0 of the parameters is the sample rate and index 1 the order. "4" and "4.0" must
        // arrive as the same 4.
        EXPECT_EQ(s.dsp->Design()->GetParams()[1], c.setting);
        EXPECT_EQ(s.dsp->Design()->PoleZeros().size(), c.sections) << c.order;
        EXPECT_DOUBLE_EQ(s.dsp->Settings()[TDSP::KEY_SRATE], 1e12);
    }
    // The order is a count of poles: the whole text an integer, 1 to 50 where a prototype design
    // takes it (an RBJ biquad does not), else refused naming it.
    struct TRefused {
        const char* family;
        const char* order;
        const char* refusal;  // null: taken
    };
    for (const TRefused& c : std::vector<TRefused>{
             {"FLT_NAME_BUTTER", "4th", "DSP: AMI_DSP_ORDER \"4th\" is not a number"},
             {"FLT_NAME_BUTTER", "4.7", "DSP: AMI_DSP_ORDER \"4.7\" is not an integer from 1 to 50"},
             {"FLT_NAME_CHEBY1", "0", "DSP: AMI_DSP_ORDER \"0\" is not an integer from 1 to 50"},
             {"FLT_NAME_BESSEL", "51", "DSP: AMI_DSP_ORDER \"51\" is not an integer from 1 to 50"},
             {"FLT_NAME_BUTTER", "1000000000",
              "DSP: AMI_DSP_ORDER \"1000000000\" is not an integer from 1 to 50"},
             {"FLT_NAME_BIQUAD", "0", nullptr},
             {"FLT_NAME_BIQUAD", "2.5",
              "DSP: AMI_DSP_ORDER \"2.5\" is not a 32-bit integer"},
         }) {
        // Names the row in the output of a failing check, as the expectations below do not.
        SCOPED_TRACE(std::string(c.family) + " " + c.order);
        Stage s(std::string("(AMI_DSP_FTNAME ") + c.family + ") (AMI_DSP_FC 5e10) (AMI_DSP_Q 0.7) "
                "(AMI_DSP_RIPPLE 1) (AMI_DSP_ORDER " + c.order + ")");
        bool ok = false;
        // A null refusal stands for success, so it is turned into an empty string before the
        // comparison; comparing text with a null pointer would not be valid.
        EXPECT_EQ(lintest::SetupRefusal(*s.dsp, &ok), c.refusal ? c.refusal : "");
        EXPECT_EQ(ok, c.refusal == nullptr);
    }
    // A value that is not a number is thrown (as written, with the stage and the setting), and the
    // previous design stays.
    Stage bad("(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_FC 5e10) (AMI_DSP_ORDER 4)");
    ASSERT_TRUE(bad.dsp->Setup());
    // The address is kept to show below that a failed Setup leaves the very same object in place,
    // not an equal new one.
    const Dsp::Filter* kept = bad.dsp->Design();
    bad.dsp->SetValue("AMI_DSP_ORDER", "FOUR");
    // Setup is called directly here to check that the thrown value is a std::string. Any other
    // type would pass this handler and fail the test.
    try {
        bad.dsp->Setup();
        ADD_FAILURE() << "no throw";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "DSP: AMI_DSP_ORDER \"FOUR\" is not a number");
    }
    EXPECT_EQ(bad.dsp->Design(), kept);
    Stage lower("(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER four)");
    // Setup is not called on this stage: reading the value back must give the text as written,
    // even though it is no number.
    EXPECT_EQ(lower.dsp->GetValue("AMI_DSP_ORDER"), "four");

    // The elliptic low pass takes its width from AMI_DSP_W and ignores AMI_DSP_BW; the band
    // pass uses both.
    Stage el("(AMI_DSP_FTNAME FLT_NAME_ELLIPT) (AMI_DSP_ORDER 4) (AMI_DSP_FC 1e11) (AMI_DSP_BW 2e10)"
             " (AMI_DSP_RIPPLE 0.5) (AMI_DSP_W 0.25)");
    ASSERT_TRUE(el.dsp->Setup());
    const Dsp::Params& p = el.dsp->Design()->GetParams();
    // The low pass takes rate, order, cutoff, ripple and width. The band pass below inserts the
    // bandwidth at index 3, which moves ripple and width to 4 and 5; the low pass has 0 in the
    // last place.
    EXPECT_EQ(std::vector<double>(p.begin(), p.begin() + 6),
              (std::vector<double>{1e12, 4, 1e11, 0.5, 0.25, 0}));
    el.dsp->SetValue("AMI_DSP_FTTYPE", "FLT_TYPE_BP");
    ASSERT_TRUE(el.dsp->Setup());
    EXPECT_STREQ(el.dsp->Design()->Name(), "Elliptic Band Pass");
    // Read afresh from the new design, because p refers to the parameters of the earlier one.
    const Dsp::Params& q = el.dsp->Design()->GetParams();
    EXPECT_EQ(std::vector<double>(q.begin(), q.begin() + 6),
              (std::vector<double>{1e12, 4, 1e11, 2e10, 0.5, 0.25}));
}

// Compares the stage with a library filter fed the same input as floats. Equality is exact, so a
// stage that worked in double precision or lost state between calls would fail.
TEST(DspStage, ProcessFiltersThroughSinglePrecisionAndCarriesState)
{
    const std::string items =
        "(AMI_DSP_FTNAME FLT_NAME_CHEBY2) (AMI_DSP_FTFORM FLT_FORM_TRANSP2) (AMI_DSP_ORDER 6)"
        " (AMI_DSP_FC 1e11) (AMI_DSP_STOP 40)";
    Stage s(items);
    ASSERT_TRUE(s.dsp->Setup());
    std::unique_ptr<Dsp::Filter> ref = Dsp::CreateByName("Chebyshev II Low Pass", 3, false);
    // Copying the stage's own parameters leaves only the processing under test, not the way
    // settings are turned into numbers.
    ref->SetParams(s.dsp->Design()->GetParams());

    const std::vector<double> in = Ramp(500);
    std::vector<float> expected(in.begin(), in.end());
    ref->Process(int(expected.size()), expected.data());
    std::vector<double> x = in;
    // An empty block succeeds and must not disturb the state, or the samples compared below would
    // differ.
    EXPECT_TRUE(s.dsp->Process(x.data(), 0, nullptr));
    ASSERT_TRUE(s.dsp->Process(x.data(), 200, nullptr));
    ASSERT_TRUE(s.dsp->Setup());  // the same settings keep the design and its state
    // Starts at sample 200, where the first call stopped. The reference ran all 500 samples at
    // once, so a match proves the state crossed both the cut and the Setup between them.
    ASSERT_TRUE(s.dsp->Process(x.data() + 200, 300, nullptr));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], double(expected[i])) << i;

    // Reset starts from rest.
    ASSERT_TRUE(s.dsp->Reset());
    std::vector<double> y = in;
    ASSERT_TRUE(s.dsp->Process(y.data(), int(y.size()), nullptr));
    // x already holds the filtered result, so this compares the run after Reset with the first
    // one, sample by sample.
    EXPECT_EQ(y, x);

    // Other settings make another design, which starts from rest.
    s.dsp->SetValueAt(TDSP::KEY_STOP, "30");
    ASSERT_TRUE(s.dsp->Setup());
    y = in;
    ASSERT_TRUE(s.dsp->Process(y.data(), 200, nullptr));
    // The reference takes the new parameters and is then reset, because its delays still hold the
    // earlier run of 500 samples.
    ref->SetParams(s.dsp->Design()->GetParams());
    ref->Reset();
    std::vector<float> other(in.begin(), in.begin() + 200);
    ref->Process(200, other.data());
    for (size_t i = 0; i < 200; ++i)
        ASSERT_EQ(y[i], double(other[i])) << i;
}

// Exercises the path through the model: Init on an impulse, then GetWave in blocks. The reference
// is a separate filter with the stage's parameters.
TEST(DspStage, StatelessChainCarriesStateFromBlockToBlock)
{
    Stage s("(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 3) (AMI_DSP_FC 5e10)");
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    // Init takes a writable char pointer, so the parameter text lives in a string and is passed as
    // &in[0].
    std::string in = "x";
    ASSERT_EQ(s.model->Init(impulse.data(), int(impulse.size()), 0, kDt, 1e-10, &in[0], &out, &msg), 1);
    // The impulse column became the filter's impulse response.
    std::unique_ptr<Dsp::Filter> ref = Dsp::CreateByName("Butterworth Low Pass", 0, false);
    // The parameters can be read only after Init, which has set the stage up by then.
    ref->SetParams(s.dsp->Design()->GetParams());
    std::vector<float> h(64, 0.0f);
    h[0] = 1.0f;
    ref->Process(64, h.data());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(impulse[i], double(h[i])) << i;

    // Two blocks filter as one: the per-block Setup keeps the filter state.
    const std::vector<double> wave = Ramp(100);
    std::vector<double> cut = wave;
    char* params = nullptr;
    ASSERT_EQ(s.model->GetWave(cut.data(), 37, nullptr, &params), 1);
    // The blocks of 37 and 63 samples make up the 100 that the reference filters in one call.
    ASSERT_EQ(s.model->GetWave(cut.data() + 37, 63, nullptr, &params), 1);
    std::vector<float> whole(wave.begin(), wave.end());
    // Clears the tail of the impulse run. The match below thus also shows that the impulse given
    // to Init leaves nothing behind in the first GetWave.
    ref->Reset();
    ref->Process(100, whole.data());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(cut[i], double(whole[i])) << i;

    // A new Init starts the blocks from rest again.
    impulse.assign(64, 0.0);
    ASSERT_EQ(s.model->Init(impulse.data(), int(impulse.size()), 0, kDt, 1e-10, &in[0], &out, &msg), 1);
    std::vector<double> again = wave;
    ASSERT_EQ(s.model->GetWave(again.data(), 100, nullptr, &params), 1);
    // One block of 100 must equal the earlier two blocks, which holds only if the second Init
    // cleared the state they left.
    EXPECT_EQ(again, cut);
}

// Checks the naming rule: a .txt ending in either case gives way to .raw, and a name without an
// ending gets it appended. Dots in a directory name do not count as an ending, with either kind of
// slash, and only the last ending of My.Report.txt is replaced.
TEST(DspStage, ResponseFileNames)
{
    struct Case {
        const char* report;
        const char* raw;
    };
    const std::vector<Case> cases = {
        {"result.txt", "result.raw"},
        {"result", "result.raw"},
        {"RESULT.TXT", "RESULT.raw"},
        {"run.1/res", "run.1/res.raw"},
        {"/tmp/Out.Dir/My.Report.txt", "/tmp/Out.Dir/My.Report.raw"},
        {"C:\\Data.v2\\dsp", "C:\\Data.v2\\dsp.raw"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDSP::ResponseFileName(c.report), c.raw) << c.report;
}

// Compares the whole text report line by line, then reads the response file back and checks its
// grid and two known gains.
TEST(DspStage, ReportOfTheCookbookLowPass)
{
    TTempDir dir;
    const std::string report = dir.File("Dsp.Report.txt");
    Stage s("(AMI_DSP_FTTYPE FLT_TYPE_LP) (AMI_DSP_FC 5e10) (AMI_DSP_Q 2) (AMI_DSP_FILE \"" + report + "\")");
    ASSERT_TRUE(s.dsp->Setup());
    const std::string raw = dir.File("Dsp.Report.raw");
    std::vector<std::string> lines;
    {
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    // The coefficients follow from w = 2 pi * 5e10 / 1e12 = 0.314159: alpha = sin(w) / (2 * 2) =
    // 0.0772542, so A0 = 1 + alpha = 1.07725, A1 = -2 cos(w) = -1.90211 and A2 = 1 - alpha =
    // 0.922746. B1 = 1 - cos(w) = 0.0489435 and B2 is half of it. Keys that were not given appear
    // with nothing after the colon.
    const std::vector<std::string> expected = {
        "******** DSP FILTER INFO: [By: Orvane] ********",
        "",
        "AMI_DSP_FTNAME: ",
        "AMI_DSP_FTTYPE: FLT_TYPE_LP",
        "AMI_DSP_FTFORM: ",
        "AMI_DSP_SMOOTH: ",
        "",
        "RBJ Low Pass: ",
        "Sample Rate: 1e+12",
        "Cutoff Frequency: 5e+10",
        "Resonance: 2",
        "P[0]: (0.882852,0.277747), (0.882852,-0.277747)",
        "Z[0]: (-1,0), (-1,0)",
        "",
        "A0: 1.07725",
        "A1: -1.90211",
        "A2: 0.922746",
        "B1: 0.0489435",
        "B2: 0.0244717",
        "",
        "Freq. Resp: Please see " + raw,
        "******** END OF DATA ********",
    };
    EXPECT_EQ(lines, expected);
    // getline drops line ends, so the comparison above cannot tell whether the last line has one.
    EXPECT_EQ(ReadText(report).back(), '\n');

    TRawReader reader;
    ASSERT_TRUE(reader.Read(raw));
    ASSERT_EQ(reader.PointCount(), 100000);
    EXPECT_EQ(reader.XData()[0], 0.0);
    // The grid runs in steps of 1 MHz, so the last of the 100000 points is 99999 MHz and index
    // 50000 is the cutoff of 5e10 Hz.
    EXPECT_EQ(reader.XData()[1], 1e6);
    EXPECT_EQ(reader.XData()[99999], 99999e6);
    ASSERT_EQ(reader.ItemCount(), 1);
    const double* mag = reader.Data(0);
    // |H(f0)| = Q for the cookbook low pass, 0 dB at DC.
    EXPECT_NEAR(mag[50000], 20 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(mag[0], 0.0, 1e-9);
}

TEST(DspStage, ReportWrittenWhenTheSettingsChange)
{
    TTempDir dir;
    const std::string report = dir.File("report.txt");
    const std::string raw = dir.File("report.raw");
    Stage s("(AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 2) (AMI_DSP_FC 5e10) (AMI_DSP_FILE \"" +
            report + "\")");
    ASSERT_TRUE(s.dsp->Setup());
    ASSERT_TRUE(Exists(report) && Exists(raw));
    // Both files are removed so that finding them again can only mean a new write.
    unlink(report.c_str());
    unlink(raw.c_str());
    ASSERT_TRUE(s.dsp->Setup());  // same settings: nothing written
    EXPECT_FALSE(Exists(report) || Exists(raw));
    s.dsp->SetValue("AMI_DSP_FC", "4e10");
    ASSERT_TRUE(s.dsp->Setup());
    EXPECT_TRUE(Exists(report) && Exists(raw));
    // The newline in the search text makes sure that the value ends there and is not the start of
    // a longer number.
    EXPECT_NE(ReadText(report).find("Cutoff Frequency: 4e+10\n"), std::string::npos);

    // A refused setting writes nothing, and the next design is reported again.
    unlink(report.c_str());
    s.dsp->SetValue("AMI_DSP_FC", "6e11");
    EXPECT_FALSE(lintest::SetupRefusal(*s.dsp).empty());
    EXPECT_FALSE(Exists(report));
    // This is the same cutoff as in the last accepted design, yet the report must return: after a
    // refusal, going back to earlier settings counts as a change, unlike the plain repeat of Setup
    // above.
    s.dsp->SetValue("AMI_DSP_FC", "4e10");
    ASSERT_TRUE(s.dsp->Setup());
    EXPECT_TRUE(Exists(report));
}

}  // namespace
}  // namespace ORV

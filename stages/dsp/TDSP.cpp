/*
 * Runs a block of samples through one digital filter whose family, type, form and numbers come
 * from text settings. DefineKeys stores each setting's text; Setup parses the texts into
 * mSettings, has CreateDesign build mDesign from them, checks the ranges and writes the report;
 * Process then filters in place through mDesign. The filter's memory lives inside mDesign, so it
 * carries over from block to block until Reset or a new design. mReported holds the texts the
 * current design was made from, and Setup compares against it to decide whether to rebuild. Setup
 * must therefore succeed before Process can do anything.
 */
#include "stages/dsp/TDSP.h"

#include <algorithm>
#include <new>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "stages/dsp/kit/Filter.h"

namespace ORV {

ORV_REGISTER_STAGE(TDSP, "DSP");

namespace {

// The position of a name is its EFamily value, so both orders must change together:
// "FLT_NAME_CUSTOM" at index 7 is FAM_CUSTOM. Setup also indexes this table to name the family in
// its refusal.
const char* const kFamilies[TDSP::FAM_COUNT] = {
    "FLT_NAME_BIQUAD", "FLT_NAME_BUTTER", "FLT_NAME_CHEBY1", "FLT_NAME_CHEBY2",
    "FLT_NAME_ELLIPT", "FLT_NAME_BESSEL", "FLT_NAME_LEGEND", "FLT_NAME_CUSTOM"};
// In EType order, as Setup turns type numbers back into these names. BG is the band-stop and BS
// the band shelf.
const char* const kTypes[TDSP::TYP_COUNT] = {"FLT_TYPE_LP", "FLT_TYPE_HP", "FLT_TYPE_BP",
                                             "FLT_TYPE_BG", "FLT_TYPE_LS", "FLT_TYPE_HS",
                                             "FLT_TYPE_BS"};
// The index goes unchanged to the kit as the number of the state form.
const char* const kForms[TDSP::FORM_COUNT] = {"FLT_FORM_DIRECT1", "FLT_FORM_DIRECT2",
                                              "FLT_FORM_TRANSP1", "FLT_FORM_TRANSP2"};
const char* const kCustoms[TDSP::CUST_COUNT] = {"FLT_CUST_2POLE", "FLT_CUST_1POLE"};

// The true spellings sit at odd positions (TRUE at 1, T at 3), and Setup tells true from false by
// that parity alone.
const char* const kBooleans[] = {"FALSE", "TRUE", "F", "T"};

}  // namespace

namespace {
const char* const kDesignNeeds = "refused where the design takes it";
const char* const kNyquistReason = "Hz: an edge or centre";
}  // namespace

// The ranges every design holds a setting to; the band's width has other units in other designs
// and the edge's bound is the sample rate's (CheckDesignSetting).
const TStageKey TDSP::kKeys[TDSP::KEY_COUNT] = {
    {"AMI_DSP_FTNAME", "Digital filter name", SETTING_CHOICE, 0.0, 0.0, nullptr, kFamilies,
     FAM_COUNT, "FLT_NAME_BIQUAD",
     "`FLT_NAME_BIQUAD`, `_BUTTER`, `_CHEBY1`, `_CHEBY2`, `_ELLIPT`, `_BESSEL`, `_LEGEND`, "
     "`_CUSTOM`",
     "`FLT_NAME_BIQUAD`"},
    {"AMI_DSP_FTTYPE", "Digital filter type", SETTING_CHOICE, 0.0, 0.0, nullptr, kTypes, TYP_COUNT,
     "FLT_TYPE_LP",
     "`FLT_TYPE_LP`, `_HP`, `_BP`, `_BG` (band-stop), `_LS`, `_HS`, `_BS` (band shelf), those the "
     "family designs; a family without a design of the type is refused naming both and the types "
     "it designs",
     "`FLT_TYPE_LP`"},
    {"AMI_DSP_FTFORM", "Digital filter form", SETTING_CHOICE, 0.0, 0.0, nullptr, kForms,
     FORM_COUNT, "FLT_FORM_DIRECT1", "`FLT_FORM_DIRECT1`, `_DIRECT2`, `_TRANSP1`, `_TRANSP2`",
     "`FLT_FORM_DIRECT1`"},
    {"AMI_DSP_FTCUST", "Digital filter customizaed type", SETTING_CHOICE, 0.0, 0.0, nullptr,
     kCustoms, CUST_COUNT, "FLT_CUST_2POLE", "`FLT_CUST_2POLE`, `FLT_CUST_1POLE`",
     "`FLT_CUST_2POLE`"},
    {"AMI_DSP_SMOOTH", "Perform data smoothing", SETTING_CHOICE, 0.0, 0.0, nullptr, kBooleans, 4,
     "FALSE", "`T`, `TRUE`, `F`, `FALSE`", "`F`"},
    {"AMI_DSP_FILE", "Output file for constructed filter info.", SETTING_OUTPUT, 0.0, 0.0, nullptr,
     nullptr, 0, "", "the filter report (and its magnitude response as a raw file)",
     "none written"},
    {"", ""},
    {"AMI_DSP_ORDER", "Filter order", SETTING_INTEGER, 1.0, double(MAX_ORDER), nullptr, nullptr, 0,
     nullptr, "1 to 50 (prototype designs); a 32-bit integer elsewhere", kDesignNeeds},
    {"AMI_DSP_FC", "CutoffFrequency, CenterFrequency", SETTING_NUMBER, 0.0, 0.0, kNyquistReason,
     nullptr, 0, nullptr, "above 0 and below half the sample rate, Hz", kDesignNeeds, 0,
     BOUNDS_OPEN},
    {"AMI_DSP_Q", "Q", SETTING_NUMBER, 1e-3, 1e3, "a quality factor", nullptr, 0, nullptr,
     "1e-3 to 1e3", kDesignNeeds},
    {"AMI_DSP_BW", "Bandwidth,BandwidthHz", SETTING_NUMBER, 1e-3, 1e3, "a quality factor", nullptr,
     0, nullptr,
     "prototype band designs: above 0 and below half the sample rate, Hz; cookbook band-pass and "
     "band-stop: 1e-3 to 1e3 (a quality factor); cookbook band shelf: 1e-3 to 10 octaves",
     kDesignNeeds},
    {"AMI_DSP_GAIN", "Gain", SETTING_NUMBER, -60.0, 60.0, "dB", nullptr, 0, "0", "-60 to 60 dB",
     "0 dB"},
    {"AMI_DSP_SLOPE", "Slope", SETTING_NUMBER, 1e-3, 1.0,
     "a shelf slope: above 1 the shelf has no real section", nullptr, 0, nullptr, "1e-3 to 1",
     kDesignNeeds},
    {"AMI_DSP_RIPPLE", "RippleDb", SETTING_NUMBER, 1e-3, 20.0, "dB of pass-band ripple", nullptr, 0,
     nullptr, "1e-3 to 20 dB", kDesignNeeds},
    {"AMI_DSP_STOP", "stopDb", SETTING_NUMBER, 1.0, 200.0, "dB of stop-band attenuation", nullptr,
     0, nullptr, "1 to 200 dB", kDesignNeeds},
    {"AMI_DSP_W", "Rolloff", SETTING_NUMBER, -10.0, 10.0,
     "the stop band starts at (1 + exp(W)) times the edge", nullptr, 0, nullptr,
     "-10 to 10 (the stop band from 1 + exp(W) times the edge)", kDesignNeeds},
    {"AMI_DSP_PD", "PoleRho, ZeroRho", SETTING_NUMBER, 0.0, 1.0,
     "a pole's radius: at 1 and beyond the filter is not stable", nullptr, 0, nullptr,
     "0 to below 1 (a stable pole)", kDesignNeeds, 0, BOUNDS_BELOW_HI},
    {"AMI_DSP_PA", "PoleTheta, ZeroTheta", SETTING_NUMBER, -6.3, 6.3, "radians: a turn either way",
     nullptr, 0, nullptr, "-6.3 to 6.3 rad", kDesignNeeds},
    {"AMI_DSP_ZD", "ZeroRho", SETTING_NUMBER, 0.0, 10.0, "a zero's radius", nullptr, 0, nullptr,
     "0 to 10", kDesignNeeds},
    {"AMI_DSP_ZA", "ZeroTheta", SETTING_NUMBER, -6.3, 6.3, "radians: a turn either way", nullptr, 0,
     nullptr, "-6.3 to 6.3 rad", kDesignNeeds},
    {"AMI_DSP_A1", "PoleReal", SETTING_NUMBER, -1.0, 1.0,
     "a pole: on or beyond the unit circle the filter is not stable", nullptr, 0, nullptr,
     "above -1 and below 1 (a stable pole)", kDesignNeeds, 0, BOUNDS_OPEN},
    {"AMI_DSP_B1", "ZeroReal", SETTING_NUMBER, -10.0, 10.0, "a zero", nullptr, 0, nullptr,
     "-10 to 10", kDesignNeeds},
};

// Defined here, where Filter.h is included: the header only forward-declares Dsp::Filter, and
// unique_ptr needs the complete type to delete it.
TDSP::~TDSP() = default;

// A setting found in the tree replaces the entry's present value; one that is not found keeps it.
// For a list the last item counts, so "1e9,2e9,3e9" gives "3e9".
bool TDSP::DefineKeys(TAMIParam& tree)
{
    for (int i = 0; i < KEY_COUNT; ++i) {
        // The sample rate has a position but no key of its own: Setup computes it from the
        // context. Defining a nameless entry keeps the later positions in step with EKey.
        if (i == KEY_SRATE) {
            DefineEntry(i, "", "", Value(i));
            continue;
        }
        std::string value = Value(i);
        std::string text;
        if (tree.FindSetting(kKeys[i].name, text)) {
            std::vector<std::string> fields;
            gSplitString(text, fields, ",", true);
            // Kept as written (names are compared ignoring case): a refusal quotes it so.
            value = fields.empty() ? std::string() : fields.back();
        }
        DefineEntry(i, kKeys[i].name, kKeys[i].description, value);
    }
    return true;
}

// Reads the family and type from mSettings and the filter's name from mDesign, so Setup calls it
// only after both are in place.
void TDSP::CheckDesignSetting(int key, double fs) const
{
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    const TStageKey& row = kKeys[key];
    if (IsBlank(key)) {
        // A setting with a fallback (the gain, 0 dB) takes it; every other one the design takes
        // must be given.
        if (row.fallback)
            return;
        throw StageName() + ": " + Name(key) + " is absent: the " + mDesign->Name() +
            " filter takes it";
    }
    // An edge, centre or band width in Hz: above 0 and below half the sample rate.
    auto openBand = [&](const std::string& what) {
        const double v = NumberSetting(key);
        // Written as a negated condition so that a NaN, which fails both comparisons, is refused
        // too. At a sample rate of 1e11 Hz the value must lie strictly between 0 and 5e10.
        if (!(v > 0.0 && v < fs / 2.0))
            throw SettingText(key) + " is not above 0 and below " +
                gFormat("half the sample rate, %g Hz", fs / 2.0) + " (" + what + ")";
    };
    switch (key) {
    case KEY_FC: openBand(row.reason); break;
    case KEY_BW:
        // One key carries three units: Hz for the prototype families, octaves for the biquad band
        // shelf, a quality factor for the biquad band-pass and band-stop. The custom family does
        // not reach this branch, because it neither takes the width nor has it checked by
        // RangeOutsideDesign.
        if (family != FAM_BIQUAD)
            openBand("Hz: the band's width");
        else if (type == TYP_BS)
            NumberSetting(key, 1e-3, 10.0, "octaves: the shelf's width");
        else
            CheckedSetting(key, row);
        break;
    default: CheckedSetting(key, row); break;
    }
}

// Works by exclusion: a family added to EFamily counts as a prototype one unless it is named here.
bool TDSP::IsPrototype(int family)
{
    return family != FAM_BIQUAD && family != FAM_CUSTOM;
}

// Decides about settings that are given but not taken. On a biquad low-pass, a ripple of 30 dB is
// still refused for exceeding 20, while a bandwidth of 5e9 passes unchecked because nothing there
// says which unit it has.
bool TDSP::RangeOutsideDesign(int key) const
{
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    const bool prototype = IsPrototype(family);
    if (key == KEY_ORDER)
        return prototype;
    if (key == KEY_BW)
        return prototype ||
               (family == FAM_BIQUAD && (type == TYP_BP || type == TYP_BG || type == TYP_BS));
    return true;
}

bool TDSP::Setup()
{
    // Parse everything before the design is touched: a value that is no number, or a name that
    // is none of its kind, throws.
    std::vector<double> settings(KEY_COUNT, 0.0);
    // The choices come first because the check of the order below depends on the family.
    for (int key : {int(KEY_FTNAME), int(KEY_FTTYPE), int(KEY_FTFORM), int(KEY_FTCUST)})
        settings[key] = CheckedSetting(key, kKeys[key]);
    // Positions 1 and 3 give 1.0, positions 0 and 2 give 0.0.
    settings[KEY_SMOOTH] = int(CheckedSetting(KEY_SMOOTH, kKeys[KEY_SMOOTH])) % 2 == 1 ? 1.0 : 0.0;
    // Starting at KEY_ORDER skips the report name and the sample rate, which are not numbers to
    // parse. A blank setting stays 0.0 here; whether it may be blank is settled once the design is
    // known.
    for (int i = KEY_ORDER; i < KEY_COUNT; ++i)
        if (!IsBlank(i))
            settings[i] = NumberSetting(i);
    // The order is a count of poles: an integer, from 1 to the kit's 50 where the design uses it.
    if (!IsBlank(KEY_ORDER)) {
        if (IsPrototype(int(settings[KEY_FTNAME])))
            CheckedSetting(KEY_ORDER, kKeys[KEY_ORDER]);
        else
            IntegerSetting(KEY_ORDER);
    }
    // The rate is the reciprocal of the interval: 1e-12 s gives 1e12 Hz.
    settings[KEY_SRATE] = 1.0 / Context().sampleInterval;
    // Assigned only after all parsing has succeeded, so a value that throws above leaves mSettings
    // describing the design still held. ReportSignature and CreateDesign read mSettings, so this
    // must precede them.
    mSettings = settings;

    std::vector<std::string> signature = ReportSignature();
    // The design of these settings stays, and its filter state goes on from the last block.
    if (mDesign && signature == mReported)
        return true;
    // Stays empty until the end of Setup. If a later step throws, the report included, the next
    // call finds no match and builds afresh.
    mReported.clear();
    std::vector<int> used;
    CreateDesign(&used);
    // For example, an elliptic low shelf has no row in the design table, so the message lists the
    // four types that family does have.
    if (!mDesign) {
        const int family = int(settings[KEY_FTNAME]);
        std::vector<const char*> types;
        for (int type = 0; type < TYP_COUNT; ++type)
            if (HasDesign(family, type))
                types.push_back(kTypes[type]);
        // SettingText begins with the stage name and ": ", which this message already carries
        // once; the substr drops those characters.
        throw SettingText(KEY_FTNAME) + " has no design of " +
            SettingText(KEY_FTTYPE).substr(StageName().size() + 2) + ": " + kFamilies[family] +
            " designs " + gNameList(types.data(), int(types.size()));
    }
    // Each setting the design takes is given (a gain is 0 dB when not) within its range, and one
    // it does not take but is given lies within its range too; a refused design is not kept.
    try {
        // The choices before KEY_ORDER were checked while parsing.
        for (int key = KEY_ORDER; key < KEY_COUNT; ++key) {
            const bool takes = std::find(used.begin(), used.end(), key) != used.end();
            if (takes || (!IsBlank(key) && RangeOutsideDesign(key)))
                CheckDesignSetting(key, settings[KEY_SRATE]);
        }
    } catch (...) {
        // Without a design, Process returns false and the next Setup cannot take the early return.
        mDesign.reset();
        throw;
    }
    // Settings that pass one by one may still not work together. At 100 GHz a centre of 45 GHz and
    // a width of 20 GHz are both below 50 GHz, yet a band that wide around that centre would reach
    // 55 GHz.
    if (!mDesign->IsUsable()) {
        std::string given;
        for (int key : used)
            if (key != KEY_SRATE)
                given += (given.empty() ? "" : ", ") + SettingText(key).substr(StageName().size() + 2);
        // Copied before the reset, since the name is asked of the object about to be destroyed.
        const std::string name = mDesign->Name();
        mDesign.reset();
        throw StageName() + ": the " + name + " filter of " + given +
            gFormat(" at a sample rate of %g Hz cannot be realised (its band edges must lie "
                    "between 0 and half the sample rate, its sections finite and stable)",
                    settings[KEY_SRATE]);
    }
    // The report describes the settings: written again only when they change.
    WriteFilterInfo();
    mReported = signature;
    return true;
}

// Compares texts, not numbers: "1e9" and "1000000000" count as different. The report name and
// settings the design ignores are included as well, so changing only those also rebuilds the
// design and restarts its filter state.
std::vector<std::string> TDSP::ReportSignature() const
{
    std::vector<std::string> s;
    for (int i = 0; i < KEY_COUNT; ++i)
        s.push_back(Value(i));
    // The sample-rate entry has no text of its own, so the number is appended; 17 significant
    // digits tell any two doubles apart.
    s.push_back(gFormat("%.17g", mSettings[KEY_SRATE]));
    return s;
}

// Design, settings and mReported stay, so a following Setup with the same values keeps the design.
bool TDSP::Reset()
{
    mImpulse.clear();
    if (mDesign)
        mDesign->Reset();
    return true;
}

// The order of the checks matters: a missing design fails even for an empty block, while an empty
// block succeeds even with a null pointer.
bool TDSP::Process(double* samples, int count, double* clockTimes)
{
    (void)clockTimes;
    if (!mDesign)
        return false;
    if (count <= 0)
        return true;
    if (!samples)
        return false;
    try {
        // Allocating before anything is written keeps the samples untouched on failure. The vector
        // keeps its capacity, so later blocks of the same size need no new memory.
        mWork.assign(size_t(count), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The kit works on floats, so each sample is rounded to about seven significant digits on the
    // way in.
    for (int i = 0; i < count; ++i)
        mWork[i] = float(samples[i]);
    mDesign->Process(count, mWork.data());
    for (int i = 0; i < count; ++i)
        samples[i] = double(mWork[i]);
    return true;
}

}  // namespace ORV

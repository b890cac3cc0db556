#include "stages/dsp/TDSP.h"

#include <array>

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

const char* const kFamilies[TDSP::FAM_COUNT] = {
    "FLT_NAME_BIQUAD", "FLT_NAME_BUTTER", "FLT_NAME_CHEBY1", "FLT_NAME_CHEBY2",
    "FLT_NAME_ELLIPT", "FLT_NAME_BESSEL", "FLT_NAME_LEGEND", "FLT_NAME_CUSTOM"};
const char* const kTypes[TDSP::TYP_COUNT] = {"FLT_TYPE_LP", "FLT_TYPE_HP", "FLT_TYPE_BP",
                                             "FLT_TYPE_BG", "FLT_TYPE_LS", "FLT_TYPE_HS",
                                             "FLT_TYPE_BS"};
const char* const kForms[TDSP::FORM_COUNT] = {"FLT_FORM_DIRECT1", "FLT_FORM_DIRECT2",
                                              "FLT_FORM_TRANSP1", "FLT_FORM_TRANSP2"};
const char* const kCustoms[TDSP::CUST_COUNT] = {"FLT_CUST_2POLE", "FLT_CUST_1POLE"};

const char* const kBooleans[] = {"FALSE", "TRUE", "F", "T"};

}  // namespace

const TStageKey TDSP::kKeys[TDSP::KEY_COUNT] = {
    {"AMI_DSP_FTNAME", "Digital filter name"},
    {"AMI_DSP_FTTYPE", "Digital filter type"},
    {"AMI_DSP_FTFORM", "Digital filter form"},
    {"AMI_DSP_FTCUST", "Digital filter customizaed type"},
    {"AMI_DSP_SMOOTH", "Perform data smoothing"},
    {"AMI_DSP_FILE", "Output file for constructed filter info."},
    {"", ""},
    {"AMI_DSP_ORDER", "Filter order"},
    {"AMI_DSP_FC", "CutoffFrequency, CenterFrequency"},
    {"AMI_DSP_Q", "Q"},
    {"AMI_DSP_BW", "Bandwidth,BandwidthHz"},
    {"AMI_DSP_GAIN", "Gain"},
    {"AMI_DSP_SLOPE", "Slope"},
    {"AMI_DSP_RIPPLE", "RippleDb"},
    {"AMI_DSP_STOP", "stopDb"},
    {"AMI_DSP_W", "Rolloff"},
    {"AMI_DSP_PD", "PoleRho, ZeroRho"},
    {"AMI_DSP_PA", "PoleTheta, ZeroTheta"},
    {"AMI_DSP_ZD", "ZeroRho"},
    {"AMI_DSP_ZA", "ZeroTheta"},
    {"AMI_DSP_A1", "PoleReal"},
    {"AMI_DSP_B1", "ZeroReal"},
};

TDSP::~TDSP() = default;

bool TDSP::DefineKeys(TAMIParam& tree)
{
    for (int i = 0; i < KEY_COUNT; ++i) {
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

void TDSP::CheckDesignSetting(int key, double fs) const
{
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    if (IsBlank(key)) {
        // A gain not given is 0 dB; every other setting of the design must be given.
        if (key == KEY_GAIN)
            return;
        throw StageName() + ": " + Name(key) + " is absent: the " + mDesign->Name() +
            " filter takes it";
    }
    const std::string nyquist = gFormat("half the sample rate, %g Hz", fs / 2.0);
    auto inside = [&](double lo, double hi, const std::string& what) {
        NumberSetting(key, lo, hi, what);
    };
    auto openBand = [&](const std::string& what) {
        const double v = NumberSetting(key);
        if (!(v > 0.0 && v < fs / 2.0))
            throw SettingText(key) + " is not above 0 and below " + nyquist + " (" + what + ")";
    };
    switch (key) {
    case KEY_ORDER: IntegerSetting(key, 1, MAX_ORDER); break;
    case KEY_FC: openBand("Hz: an edge or centre"); break;
    case KEY_Q: inside(1e-3, 1e3, "a quality factor"); break;
    case KEY_BW:
        if (family != FAM_BIQUAD)
            openBand("Hz: the band's width");
        else if (type == TYP_BS)
            inside(1e-3, 10.0, "octaves: the shelf's width");
        else
            inside(1e-3, 1e3, "a quality factor");
        break;
    case KEY_GAIN: inside(-60.0, 60.0, "dB"); break;
    case KEY_SLOPE: inside(1e-3, 1.0, "a shelf slope: above 1 the shelf has no real section"); break;
    case KEY_RIPPLE: inside(1e-3, 20.0, "dB of pass-band ripple"); break;
    case KEY_STOP: inside(1.0, 200.0, "dB of stop-band attenuation"); break;
    case KEY_W: inside(-10.0, 10.0, "the stop band starts at (1 + exp(W)) times the edge"); break;
    case KEY_PD: {
        const double v = NumberSetting(key);
        if (!(v >= 0.0 && v < 1.0))
            throw SettingText(key) + " is not from 0 to below 1 (a pole's radius: at 1 and " +
                "beyond the filter is not stable)";
        break;
    }
    case KEY_PA:
    case KEY_ZA: inside(-6.3, 6.3, "radians: a turn either way"); break;
    case KEY_ZD: inside(0.0, 10.0, "a zero's radius"); break;
    case KEY_A1: {
        const double v = NumberSetting(key);
        if (!(v > -1.0 && v < 1.0))
            throw SettingText(key) + " is not above -1 and below 1 (a pole: on or beyond the "
                                     "unit circle the filter is not stable)";
        break;
    }
    case KEY_B1: inside(-10.0, 10.0, "a zero"); break;
    default: break;
    }
}

bool TDSP::RangeOutsideDesign(int key) const
{
    const int family = int(mSettings[KEY_FTNAME]);
    const int type = int(mSettings[KEY_FTTYPE]);
    const bool prototype = family != FAM_BIQUAD && family != FAM_CUSTOM;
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
    std::array<double, KEY_COUNT> settings{};
    settings[KEY_FTNAME] = ChoiceSetting(KEY_FTNAME, kFamilies, FAM_COUNT, FAM_BIQUAD);
    settings[KEY_FTTYPE] = ChoiceSetting(KEY_FTTYPE, kTypes, TYP_COUNT, TYP_LP);
    settings[KEY_FTFORM] = ChoiceSetting(KEY_FTFORM, kForms, FORM_COUNT, 0);
    settings[KEY_FTCUST] = ChoiceSetting(KEY_FTCUST, kCustoms, CUST_COUNT, CUST_2POLE);
    settings[KEY_SMOOTH] = ChoiceSetting(KEY_SMOOTH, kBooleans, 4, 0) % 2 == 1 ? 1.0 : 0.0;
    for (int i = KEY_ORDER; i < KEY_COUNT; ++i)
        if (!IsBlank(i))
            settings[i] = NumberSetting(i);
    // The order is a count of poles: an integer, from 1 to the kit's 50 where the design uses it.
    if (!IsBlank(KEY_ORDER)) {
        const int family = int(settings[KEY_FTNAME]);
        const bool prototype = family != FAM_BIQUAD && family != FAM_CUSTOM;
        IntegerSetting(KEY_ORDER, prototype ? 1 : INT_MIN, prototype ? MAX_ORDER : INT_MAX);
    }
    settings[KEY_SRATE] = 1.0 / SampleInterval();
    mSettings.assign(settings.begin(), settings.end());

    // The design of these settings stays, and its filter state goes on from the last block.
    if (mDesign && ReportedSettingsHold())
        return true;
    mReported.clear();
    std::vector<int> used;
    CreateDesign(&used);
    if (!mDesign) {
        const int family = int(settings[KEY_FTNAME]);
        std::vector<const char*> types;
        for (int type = 0; type < TYP_COUNT; ++type)
            if (HasDesign(family, type))
                types.push_back(kTypes[type]);
        throw SettingText(KEY_FTNAME) + " has no design of " +
            SettingText(KEY_FTTYPE).substr(StageName().size() + 2) + ": " + kFamilies[family] +
            " designs " + gNameList(types.data(), int(types.size()));
    }
    // Each setting the design takes is given (a gain is 0 dB when not) within its range, and one
    // it does not take but is given lies within its range too; a refused design is not kept.
    try {
        for (int key = KEY_ORDER; key < KEY_COUNT; ++key) {
            const bool takes = std::find(used.begin(), used.end(), key) != used.end();
            if (takes || (!IsBlank(key) && RangeOutsideDesign(key)))
                CheckDesignSetting(key, settings[KEY_SRATE]);
        }
    } catch (...) {
        mDesign.reset();
        throw;
    }
    if (!mDesign->IsUsable()) {
        std::string given;
        for (int key : used)
            if (key != KEY_SRATE)
                given += (given.empty() ? "" : ", ") + SettingText(key).substr(StageName().size() + 2);
        const std::string name = mDesign->Name();
        mDesign.reset();
        throw StageName() + ": the " + name + " filter of " + given +
            gFormat(" at a sample rate of %g Hz cannot be realised (its band edges must lie "
                    "between 0 and half the sample rate, its sections finite and stable)",
                    settings[KEY_SRATE]);
    }
    // The report describes the settings: written again only when they change.
    WriteFilterInfo();
    mReported = ReportSignature();
    mReportedRate = mSettings[KEY_SRATE];
    return true;
}

std::vector<std::string> TDSP::ReportSignature() const
{
    std::vector<std::string> s;
    for (int i = 0; i < KEY_COUNT; ++i)
        s.push_back(Value(i));
    return s;
}

bool TDSP::ReportedSettingsHold() const
{
    // Compared in place: Setup runs before every block.
    if (mReported.size() != std::size_t(KEY_COUNT))
        return false;
    for (int i = 0; i < KEY_COUNT; ++i)
        if (Value(i) != mReported[std::size_t(i)])
            return false;
    return mSettings[KEY_SRATE] == mReportedRate;
}

bool TDSP::Reset()
{
    mImpulse.clear();
    if (mDesign)
        mDesign->Reset();
    return true;
}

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
        mWork.assign(size_t(count), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i)
        mWork[i] = float(samples[i]);
    mDesign->Process(count, mWork.data());
    for (int i = 0; i < count; ++i)
        samples[i] = double(mWork[i]);
    return true;
}

}  // namespace ORV

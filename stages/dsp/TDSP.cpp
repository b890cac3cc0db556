#include "stages/dsp/TDSP.h"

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

// Position of the name equal to text (exactly), 0 when none is.
double NamePosition(const std::string& text, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (text == names[i])
            return i;
    return 0;
}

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
        if (tree.FindText(kKeys[i].name, text)) {
            std::vector<std::string> fields;
            gSplitString(text, fields, ",", true);
            value = fields.empty() ? std::string() : fields.back();
            // The report name is a path: its case matters on case-sensitive file systems.
            if (i != KEY_FILE)
                strToUpper(value);
        }
        DefineEntry(i, kKeys[i].name, kKeys[i].description, value);
    }
    return true;
}

bool TDSP::Setup()
{
    // Parse everything before the design is touched: a value that is no number throws.
    std::vector<double> settings(KEY_COUNT, 0.0);
    settings[KEY_FTNAME] = NamePosition(Value(KEY_FTNAME), kFamilies, FAM_COUNT);
    settings[KEY_FTTYPE] = NamePosition(Value(KEY_FTTYPE), kTypes, TYP_COUNT);
    settings[KEY_FTFORM] = NamePosition(Value(KEY_FTFORM), kForms, FORM_COUNT);
    settings[KEY_FTCUST] = NamePosition(Value(KEY_FTCUST), kCustoms, CUST_COUNT);
    settings[KEY_SMOOTH] = (!Value(KEY_SMOOTH).empty() && Value(KEY_SMOOTH)[0] == 'T') ? 1.0 : 0.0;
    for (int i = KEY_ORDER; i < KEY_COUNT; ++i)
        if (!Value(i).empty())
            settings[i] = NumberSetting(i);
    // The order is a count of poles: an integer, from 1 to the kit's 50 where the design uses it.
    if (!Value(KEY_ORDER).empty()) {
        const int family = int(settings[KEY_FTNAME]);
        const bool prototype = family != FAM_BIQUAD && family != FAM_CUSTOM;
        IntegerSetting(KEY_ORDER, prototype ? 1 : INT_MIN, prototype ? MAX_ORDER : INT_MAX);
    }
    settings[KEY_SRATE] = 1.0 / SampleInterval();
    mSettings = settings;

    std::vector<std::string> signature = ReportSignature();
    // The design of these settings stays, and its filter state goes on from the last block.
    if (mDesign && signature == mReported)
        return true;
    CreateDesign();
    if (mDesign && !mDesign->IsUsable()) {
        // Once per setting, not at every block of a stateless chain.
        if (signature != mRejected)
            TLogger::Instance().Log(LOG_ERROR,
                                    "DSP filter %s cannot be realised with these settings (order 1 "
                                    "to 50, edges between 0 and half the sample rate, finite "
                                    "stable sections)",
                                    mDesign->Name());
        mRejected = signature;
        mDesign.reset();
    }
    if (!mDesign) {
        mReported.clear();
        return false;
    }
    // The report describes the settings: written again only when they change.
    if (signature != mReported) {
        WriteFilterInfo();
        mReported = signature;
    }
    return true;
}

std::vector<std::string> TDSP::ReportSignature() const
{
    std::vector<std::string> s;
    for (int i = 0; i < KEY_COUNT; ++i)
        s.push_back(Value(i));
    s.push_back(gFormat("%.17g", mSettings[KEY_SRATE]));
    return s;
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

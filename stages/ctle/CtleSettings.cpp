#include "stages/ctle/TCTLE.h"

#include <climits>
#include <cmath>

#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "variants/stages/ctle/OlderCtle.h"

namespace ORV {

namespace {
const char* const kModes[] = {"CTLE_MODE_DISABLED", "CTLE_MODE_PASSIVE", "CTLE_MODE_AGC",
                              "CTLE_MODE_MANUAL"};
// Where a CTLE's poles, zeros, peak and bandwidth lie (GHz), the peak over the gain at 0 Hz it
// reaches and the range of its gain at 0 Hz (dB).
const double kMinGHz = 1e-3;
const double kMaxGHz = 1e3;
const double kMaxPeakingDb = 40.0;
const double kMaxOffsetDb = 40.0;
const char* const kFrequencyReason = "GHz: a CTLE's poles and zeros lie between 1 MHz and 1 THz";
}  // namespace

double TCTLE::FrequencySetting(int key) const
{
    // Both are poles of the curve: at 0 Hz or below it has no causal stable filter.
    if (!(NumberSetting(key) > 0.0))
        throw SettingText(key) + " is not above 0 GHz: the peaking curve has no causal "
                                 "stable filter with a pole there";
    return NumberSetting(key, kMinGHz, kMaxGHz, kFrequencyReason);
}

double TCTLE::BoostSetting() const
{
    return NumberSetting(KEY_BOOST, 0.0, kMaxPeakingDb,
                         "dB: the peak over the gain at 0 Hz that a CTLE reaches");
}

double TCTLE::OffsetSetting() const
{
    return NumberSetting(KEY_OFST, -kMaxOffsetDb, kMaxOffsetDb, "dB: a CTLE's gain at 0 Hz");
}

TCTLE::TPeaking TCTLE::Peaking() const
{
    TPeaking p{};
    p.mode = ChoiceSetting(KEY_MODE, kModes, 4, -1);
    // A disabled CTLE passes the signal through: it needs no curve.
    if (p.mode == CTLE_MODE_DISABLED)
        return p;
    p.peak = FrequencySetting(KEY_PEAK);
    p.bw = FrequencySetting(KEY_BW);
    p.boost = BoostSetting();
    p.offset = (p.mode == CTLE_MODE_MANUAL) ? OffsetSetting() : 0.0;
    return p;
}

std::vector<std::string> TCTLE::ListItems(int key) const
{
    // Commas or blanks between the values (blanks in front of the first one aside); commas only
    // for OLDER_CTLE_LISTS.
    std::vector<std::string> items;
    if constexpr (OLDER_CTLE_LISTS) {
        gSplitString(Value(key), items, ",", true);
    } else {
        gSplitString(gReplaceAll(Value(key), ",", " "), items, " ", true);
        if (!items.empty() && items.front().empty())
            items.erase(items.begin());
    }
    return items;
}

std::vector<double> TCTLE::FrequencyList(int key, std::size_t maxCount, const char* what) const
{
    const std::vector<std::string> items = ListItems(key);
    if (items.size() > maxCount || (OLDER_CTLE_LISTS && items.size() != maxCount))
        throw SettingText(key) + " holds " + std::to_string(items.size()) +
            (items.size() == 1 ? " value" : " values") + "; the CTLE takes " +
            (OLDER_CTLE_LISTS ? "exactly " : "at most ") +
            std::to_string(maxCount) + " " + what + "s";
    std::vector<double> values;
    for (const std::string& item : items) {
        double v = 0.0;
        if (!gReadSettingNumber(item, v))
            throw SettingText(key) + " is not a list of numbers";
        // GHz by magnitude (matlab's lists write left-half-plane roots negative); Hz as written
        // for OLDER_CTLE_LISTS. The range is checked in the unit written.
        if constexpr (!OLDER_CTLE_LISTS)
            v = std::fabs(v);
        if (v == 0.0 || (OLDER_CTLE_LISTS && !(v > 0.0))) {
            const std::string unit = OLDER_CTLE_LISTS ? "0 Hz" : "0 GHz";
            throw SettingText(key) + " holds " + item + ": " +
                (std::string(what) == "pole"
                     ? "a pole at " + unit + (OLDER_CTLE_LISTS ? " or below" : "") +
                           " has no causal stable filter"
                     : "a zero frequency must lie above " + unit);
        }
        const double unit = OLDER_CTLE_LISTS ? 1e9 : 1.0;
        if (!(v >= kMinGHz * unit && v <= kMaxGHz * unit))
            throw SettingText(key) + " holds " + item + ": a " + what + " lies between " +
                (OLDER_CTLE_LISTS ? "1e6 and 1e12 Hz" : "0.001 and 1000 GHz") +
                " (a CTLE's poles and zeros lie between 1 MHz and 1 THz)";
        values.push_back(OLDER_CTLE_LISTS ? v : v * 1e9);
    }
    return values;
}

int TCTLE::TableColumn() const
{
    return IntegerSetting(KEY_INDX, 1, INT_MAX - 1,
                          "the value pair's first column counted from 0; column 0 is the "
                          "frequency");
}

TCTLE::TPoleZero TCTLE::PoleZero() const
{
    TPoleZero pz;
    pz.gain = std::pow(10.0, OffsetSetting() / 20.0);
    pz.poles = FrequencyList(KEY_POLE, 3, "pole");
    pz.zeros = FrequencyList(KEY_ZERO, 2, "zero");
    if (pz.zeros.size() > pz.poles.size()) {
        auto count = [](std::size_t n, const char* one) {
            return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
        };
        throw SettingText(KEY_ZERO) + " gives " + count(pz.zeros.size(), "zero") + " and " +
            Name(KEY_POLE) + " \"" + Value(KEY_POLE) + "\" " + count(pz.poles.size(), "pole") +
            ": a curve with more zeros than poles grows without bound and has no causal stable "
            "filter";
    }
    const double peakDb = gCtlePoleZeroPeakDb(pz.poles, pz.zeros);
    if (!(peakDb <= kMaxPeakingDb))
        throw gFormat("CTLE: CTLE_PARM_POLE \"%s\" and CTLE_PARM_ZERO \"%s\" give a peak of "
                      "%.1f dB over the gain at 0 Hz; a CTLE reaches at most %g dB",
                      Value(KEY_POLE).c_str(), Value(KEY_ZERO).c_str(), peakDb, kMaxPeakingDb);
    return pz;
}

void TCTLE::CheckNumbers() const
{
    // Every setting given is wholly a value of its kind within its range, whichever curve reads
    // it.
    if (!IsBlank(KEY_MODE))
        ChoiceSetting(KEY_MODE, kModes, 4, -1);
    if (!IsBlank(KEY_INDX))
        TableColumn();
    for (int key : {int(KEY_PEAK), int(KEY_BW)})
        if (!IsBlank(key))
            FrequencySetting(key);
    if (!IsBlank(KEY_BOOST))
        BoostSetting();
    if (!IsBlank(KEY_OFST))
        OffsetSetting();
    for (int key : {int(KEY_POLE), int(KEY_ZERO)}) {
        double v = 0.0;
        for (const std::string& item : ListItems(key))
            if (!gReadSettingNumber(item, v))
                throw SettingText(key) + " is not a list of numbers";
    }
}

TCtleRational TCTLE::PoleZeroRational() const
{
    const TPoleZero pz = PoleZero();
    return gCtlePoleZeroRational(pz.gain, pz.poles, pz.zeros);
}

}  // namespace ORV

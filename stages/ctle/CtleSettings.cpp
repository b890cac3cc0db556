/*
 * Turns the stage's setting texts into checked values for the curve its data type selects, and
 * throws a text naming the setting when one is refused. ReadSettings is the entry: CheckNumbers
 * first judges what was given, then the switch fills the part of TSettings that the type needs.
 * Ranges and reasons sit in kKeys, which the readers index by key, so its rows must stand in the
 * order of the KEY_ constants. Pole and zero lists pass from ListItems through FrequencyList and
 * come out in Hz, while peak and bandwidth stay in GHz.
 */
#include "stages/ctle/TCTLE.h"

#include <climits>
#include <cmath>

#include "ami/param/TAMIParam.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/os/OsFile.h"
#include "variants/stages/ctle/OlderCtle.h"

namespace ORV {

namespace {
// The order is that of ECtleMode from 0, so an entry's position is its enum value; Peaking casts
// the checked setting straight to the mode.
const char* const kModes[] = {"CTLE_MODE_DISABLED", "CTLE_MODE_PASSIVE", "CTLE_MODE_AGC",
                              "CTLE_MODE_MANUAL"};
const char* const kDataTypes[] = {"CTLE_DATA_FILE", "CTLE_DATA_PZDT", "CTLE_DATA_PARM"};
// Where a CTLE's poles, zeros, peak and bandwidth lie (GHz), the peak over the gain at 0 Hz it
// reaches and the range of its gain at 0 Hz (dB).
const double kMinGHz = 1e-3;
const double kMaxGHz = 1e3;
// Serves twice: as the upper end of CTLE_PARM_BOOST and as the limit PoleZero sets on the peak
// computed from the lists.
const double kMaxPeakingDb = 40.0;
const double kMaxOffsetDb = 40.0;
const char* const kFrequencyReason = "GHz: a CTLE's poles and zeros lie between 1 MHz and 1 THz";
const char* const kPeakingNeeds = "refused for the peaking curve (but disabled)";
const char* const kTableNeeds = "refused for a table";
}  // namespace

// What each curve reads is in the README's cells; CheckNumbers holds every setting given to its
// row, whichever curve reads it.
const TStageKey TCTLE::kKeys[TCTLE::KEY_COUNT] = {
    {"CTLE_PARM_MODE", "CTLE mode", SETTING_CHOICE, 0.0, 0.0, nullptr, kModes, 4, nullptr,
     "`CTLE_MODE_DISABLED` (the signal passes unchanged), `CTLE_MODE_PASSIVE`, `CTLE_MODE_AGC`, "
     "`CTLE_MODE_MANUAL`; read by the peaking curve",
     "refused for the peaking curve"},
    {"CTLE_PARM_TYPE", "Data type", SETTING_CHOICE, 0.0, 0.0, nullptr, kDataTypes, 3, nullptr,
     "`CTLE_DATA_FILE` (a table), `CTLE_DATA_PZDT` (poles and zeros), `CTLE_DATA_PARM` (the "
     "peaking curve); a curve (but disabled) at least 2 samples per bit (the older build: any)"},
    {"CTLE_PARM_FILE", "FD response file", SETTING_FILE, 0.0, 0.0,
     "CTLE_DATA_FILE reads the response from a table", nullptr, 0, nullptr,
     "a response table (at most 64 MiB, 1048576 lines, 4194304 cells), as given or by its file "
     "name in `AMI_LIB_PATH`: a header row, then rows whose frequency and value cells are each "
     "wholly a finite number, frequencies 0 to 1e13 Hz and rising, gains at most 1e5 (100 dB), "
     "at least two rows; a refusal names the file, the line and the column",
     kTableNeeds},
    {"CTLE_PARM_INDX", "FD response file beginning id", SETTING_INTEGER, 1.0, double(INT_MAX - 1),
     "the value pair's first column counted from 0; column 0 is the frequency", nullptr, 0,
     nullptr,
     "1 to the rows' width less 2 (the value pair in columns INDX + 1 and INDX + 2, column 1 "
     "holding the frequency)",
     kTableNeeds},
    {"CTLE_PARM_PEAK", "The location of the desired peak in the frequency response.",
     SETTING_NUMBER, kMinGHz, kMaxGHz, kFrequencyReason, nullptr, 0, nullptr,
     "0.001 to 1000 GHz (1 MHz to 1 THz): the peak", kPeakingNeeds},
    {"CTLE_PARM_BW", "The natural (or, unequalized) signal path bandwidth.", SETTING_NUMBER,
     kMinGHz, kMaxGHz, kFrequencyReason, nullptr, 0, nullptr,
     "0.001 to 1000 GHz (1 MHz to 1 THz): the bandwidth", kPeakingNeeds},
    {"CTLE_PARM_BOOST", "The desired relative magnitude of the peak (dB). (mag(H(0)) = 1)",
     SETTING_NUMBER, 0.0, kMaxPeakingDb, "dB: the peak over the gain at 0 Hz that a CTLE reaches",
     nullptr, 0, nullptr, "0 to 40 dB", kPeakingNeeds},
    {"CTLE_PARM_OFST", "The d.c. offset of the CTLE gain curve (dB) (manual mode)", SETTING_NUMBER,
     -kMaxOffsetDb, kMaxOffsetDb, "dB: a CTLE's gain at 0 Hz", nullptr, 0, nullptr,
     "-40 to 40 dB", "refused for poles and zeros and the manual mode; 0 dB otherwise"},
    {"CTLE_PARM_POLE", "List of up to 3 poles in GHz (like p of matlab's zp2tf)", SETTING_LIST,
     kMinGHz, kMaxGHz, kFrequencyReason, nullptr, 0, nullptr,
     "values separated by blanks or commas: up to 3 poles, each 0.001 to 1000 GHz by magnitude (a "
     "negative value is a left-half-plane root as matlab writes it); with the zeros, the curve's "
     "peak at most 40 dB over its gain at 0 Hz",
     "none", 3},
    {"CTLE_PARM_ZERO", "List of up to 2 zeros in GHz (like z of matlab's zp2tf)", SETTING_LIST,
     kMinGHz, kMaxGHz, kFrequencyReason, nullptr, 0, nullptr,
     "values separated by blanks or commas: up to 2 zeros, each 0.001 to 1000 GHz by magnitude, "
     "no more zeros than poles",
     "none", 2},
    {"CTLE_OUPT_FILE", "Output generated FD array for checking purpose", SETTING_OUTPUT, 0.0, 0.0,
     nullptr, nullptr, 0, "", "the response dump (csv: frequency, magnitude, real, imaginary)",
     "none written"},
};

// The test for a pole at or below 0 GHz comes before the range check so that such a value gets the
// filter reason. A value of 0.0005 passes it and is then held against the row's lower end of
// 0.001.
double TCTLE::FrequencySetting(int key) const
{
    // Both are poles of the curve: at 0 Hz or below it has no causal stable filter.
    if (!(NumberSetting(key) > 0.0))
        throw SettingText(key) + " is not above 0 GHz: the peaking curve has no causal "
                                 "stable filter with a pole there";
    return CheckedSetting(key, kKeys[key]);
}

double TCTLE::BoostSetting() const
{
    return CheckedSetting(KEY_BOOST, kKeys[KEY_BOOST]);
}

double TCTLE::OffsetSetting() const
{
    return CheckedSetting(KEY_OFST, kKeys[KEY_OFST]);
}

TCTLE::TPeaking TCTLE::Peaking() const
{
    // The braces matter: the disabled mode returns early, with the curve's numbers never assigned.
    TPeaking p{};
    p.mode = int(CheckedSetting(KEY_MODE, kKeys[KEY_MODE]));
    // A disabled CTLE passes the signal through: it needs no curve.
    if (p.mode == CTLE_MODE_DISABLED)
        return p;
    p.peak = FrequencySetting(KEY_PEAK);
    p.bw = FrequencySetting(KEY_BW);
    p.boost = BoostSetting();
    // Outside the manual mode the offset is 0 dB here, even when CheckNumbers has accepted another
    // value for it.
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
        // With commas turned into blanks one split serves both separators: "1,2 3" is split as "1
        // 2 3".
        gSplitString(gReplaceAll(Value(key), ",", " "), items, " ", true);
        // A blank in front yields an empty first item, which FrequencyList would count against the
        // maximum and then try to read as a number.
        if (!items.empty() && items.front().empty())
            items.erase(items.begin());
    }
    return items;
}

// Checks in the order count, number, zero, range, so the thrown text names the first rule broken.
// The values returned are in Hz in both forms. An empty list is accepted unless OLDER_CTLE_LISTS
// asks for the exact count.
std::vector<double> TCTLE::FrequencyList(int key, const char* what) const
{
    const TStageKey& row = kKeys[key];
    const std::size_t maxCount = std::size_t(row.maxItems);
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
        // After the fabs only 0 itself can fail here; with OLDER_CTLE_LISTS the sign is kept, so
        // negative values are refused too.
        if (v == 0.0 || (OLDER_CTLE_LISTS && !(v > 0.0))) {
            const std::string unit = OLDER_CTLE_LISTS ? "0 Hz" : "0 GHz";
            throw SettingText(key) + " holds " + item + ": " +
                (std::string(what) == "pole"
                     ? "a pole at " + unit + (OLDER_CTLE_LISTS ? " or below" : "") +
                           " has no causal stable filter"
                     : "a zero frequency must lie above " + unit);
        }
        // The row's limits are in GHz. For lists written in Hz they are scaled up: 0.001 and 1000
        // become 1e6 and 1e12.
        const double unit = OLDER_CTLE_LISTS ? 1e9 : 1.0;
        // Written as a negated range so that a NaN, which fails both comparisons, is refused as
        // well.
        if (!(v >= row.lo * unit && v <= row.hi * unit))
            throw SettingText(key) + " holds " + item + ": a " + what + " lies between " +
                (OLDER_CTLE_LISTS ? std::string("1e6 and 1e12 Hz")
                                  : gFormat("%g and %g GHz", row.lo, row.hi)) +
                " (a CTLE's poles and zeros lie between 1 MHz and 1 THz)";
        // An item "-5" is 5 GHz by magnitude and leaves as 5e9; with OLDER_CTLE_LISTS the value is
        // in Hz already.
        values.push_back(OLDER_CTLE_LISTS ? v : v * 1e9);
    }
    return values;
}

// The row's upper end of INT_MAX - 1 keeps column + 1, the second cell of the value pair, within
// an int.
int TCTLE::TableColumn() const
{
    return int(CheckedSetting(KEY_INDX, kKeys[KEY_INDX]));
}

TCTLE::TPoleZero TCTLE::PoleZero() const
{
    TPoleZero pz;
    // The offset is the gain at 0 Hz in dB as an amplitude ratio: 20 dB gives 10, -20 dB gives
    // 0.1.
    pz.gain = std::pow(10.0, OffsetSetting() / 20.0);
    pz.poles = FrequencyList(KEY_POLE, "pole");
    pz.zeros = FrequencyList(KEY_ZERO, "zero");
    // Must precede the peak check: gCtlePoleZeroPeakDb looks no further than 10 THz when the
    // counts differ, so it would not see a curve that keeps rising. gCtleBilinearImpulse also
    // needs at least as many poles as zeros.
    if (pz.zeros.size() > pz.poles.size()) {
        auto count = [](std::size_t n, const char* one) {
            return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
        };
        throw SettingText(KEY_ZERO) + " gives " + count(pz.zeros.size(), "zero") + " and " +
            Name(KEY_POLE) + " \"" + Value(KEY_POLE) + "\" " + count(pz.poles.size(), "pole") +
            ": a curve with more zeros than poles grows without bound and has no causal stable "
            "filter";
    }
    // Each root can be in range and the pair still be refused: a pole at 10 GHz and a zero at 0.05
    // GHz level off at a ratio of 200, about 46 dB, above the 40 allowed.
    const double peakDb = gCtlePoleZeroPeakDb(pz.poles, pz.zeros);
    if (!(peakDb <= kMaxPeakingDb))
        throw gFormat("CTLE: CTLE_PARM_POLE \"%s\" and CTLE_PARM_ZERO \"%s\" give a peak of "
                      "%.1f dB over the gain at 0 Hz; a CTLE reaches at most %g dB",
                      Value(KEY_POLE).c_str(), Value(KEY_ZERO).c_str(), peakDb, kMaxPeakingDb);
    return pz;
}

// The readers are called for what they throw; their results are dropped. Blank settings pass,
// since whether one may be absent depends on the curve that reads it.
void TCTLE::CheckNumbers() const
{
    // Every setting given is wholly a value of its kind within its range, whichever curve reads
    // it.
    if (!IsBlank(KEY_MODE))
        CheckedSetting(KEY_MODE, kKeys[KEY_MODE]);
    if (!IsBlank(KEY_INDX))
        TableColumn();
    for (int key : {int(KEY_PEAK), int(KEY_BW)})
        if (!IsBlank(key))
            FrequencySetting(key);
    if (!IsBlank(KEY_BOOST))
        BoostSetting();
    if (!IsBlank(KEY_OFST))
        OffsetSetting();
    // Lists are only tested for being numbers at this point. Their count and range are judged by
    // FrequencyList, once the poles and zeros are the chosen type.
    for (int key : {int(KEY_POLE), int(KEY_ZERO)}) {
        double v = 0.0;
        for (const std::string& item : ListItems(key))
            if (!gReadSettingNumber(item, v))
                throw SettingText(key) + " is not a list of numbers";
    }
}

// Changes no member: the settings come back by value, and only the part belonging to the type is
// filled in. A caller must look at set.type before using the rest.
TCTLE::TSettings TCTLE::ReadSettings(int type) const
{
    TSettings set;
    set.type = type;
    // Comes before the switch so that a malformed setting is refused even when the chosen curve
    // does not read it, such as a peak of 0 GHz beside a table.
    CheckNumbers();
    set.dump = OLDER_CTLE_NO_DUMP ? std::string() : Value(KEY_OUPT);
    switch (type) {
    case DATA_FILE:
        set.table = ResolveTablePath();
        // An empty path has two causes, told apart for the message: the setting was left blank, or
        // it names a file that could not be found as given or in the library directory.
        if (set.table.empty()) {
            if (IsBlank(KEY_FILE))
                throw StageName() + ": " + Name(KEY_FILE) + " is absent: " + kKeys[KEY_FILE].reason;
            // Null when the variable is not set; the message then leaves out the directory part.
            const char* dir = os::GetEnv("AMI_LIB_PATH");
            throw SettingText(KEY_FILE) + " names no file that can be read" +
                (dir ? ", as given or as " + gFileBaseName(Value(KEY_FILE), true) +
                           " in AMI_LIB_PATH " + dir
                     : std::string());
        }
        set.column = TableColumn();
        break;
    case DATA_PZDT:
        if constexpr (!OLDER_CTLE_CAUSAL_HALF)
            RequireCurveSampling(type);
        // Called only for their refusals: the lists are dropped and set.poleZero stays as
        // constructed.
        if constexpr (OLDER_CTLE_LISTS) {
            // Three poles and two zeros, each above 0 Hz; the response takes the texts.
            FrequencyList(KEY_POLE, "pole");
            FrequencyList(KEY_ZERO, "zero");
        } else {
            set.poleZero = PoleZero();
        }
        break;
    // Takes every type other than the two above, so an unexpected value is read as the peaking
    // curve.
    default:
        set.peaking = Peaking();
        // The mode has to be read first, because a disabled CTLE has no curve and so no sampling
        // to require.
        if (!OLDER_CTLE_CAUSAL_HALF && set.peaking.mode != CTLE_MODE_DISABLED)
            RequireCurveSampling(type);
        break;
    }
    return set;
}

}  // namespace ORV

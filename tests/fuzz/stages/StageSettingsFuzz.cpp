// The stages' number settings through the exports, checked against the number rule: the first
// byte picks a stage (or, with its high bit, a chain of that many PTH stages), the lines behind
// it give the stage's number settings in order (an empty line keeps a usable value). A setting
// given as text that is not wholly a decimal number, a number outside the range the README states
// beside it, an integer setting off its range, and a curve setting the CTLE cannot realise must
// make AMI_Init return 0 and name one of those settings once; after a failed AMI_Init every
// AMI_GetWave returns 0 and leaves the block alone.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "stages/afe/TAFE.h"
#include "stages/agc/TAGC.h"
#include "stages/cdr/TCDR.h"
#include "stages/ctle/TCTLE.h"
#include "stages/dfe/TDFE.h"
#include "stages/dsp/TDSP.h"
#include "stages/ffe/TFFE.h"
#include "stages/ffeopt/TFFEOpt.h"
#include "stages/pth/TPTH.h"
#include "stages/vco/TVCO.h"
#include "common/HostClockArray.h"
#include "fuzz/FuzzSupport.h"

namespace {

// NUMBER: any finite number; REAL: a finite number from lo to hi; OPEN: above lo and below hi;
// HALF: from lo to below hi; INTEGER: an integer from lo to hi; LIST: at most maxItems numbers
// (blanks between them) whose magnitudes lie from lo to hi.
enum EKind { NUMBER, REAL, OPEN, HALF, INTEGER, LIST };

struct TKey {
    const char* name;
    EKind kind;
    double lo, hi;     // the range of a REAL, OPEN, HALF, INTEGER or LIST setting
    const char* good;  // the value of an empty line
    std::size_t maxItems;
};

struct TStage {
    const char* fixed;  // the chain and the settings that are not fuzzed
    std::vector<TKey> keys;
};

const double kIntMax = 2147483647.0;
// The timing every case runs at, and the bounds that follow from it.
const double kDt = 1e-11;
const double kBitTime = 1e-10;
const double kNyquist = 0.5 / kDt;
const double kHalfRate = (1.0 / kDt) / 2.0;

// The oracle row of a settings-table row: its kind and range as the table gives them, or (for a
// bound the timing or other settings set) lo and hi given.
TKey Row(const ORV::TStageKey& row, const char* good, double lo, double hi)
{
    EKind kind = NUMBER;
    switch (row.kind) {
    case ORV::SETTING_INTEGER: kind = INTEGER; break;
    case ORV::SETTING_LIST: kind = LIST; break;
    case ORV::SETTING_NUMBER:
        if (lo < hi)
            kind = row.bounds == ORV::BOUNDS_OPEN      ? OPEN
                   : row.bounds == ORV::BOUNDS_BELOW_HI ? HALF
                                                        : REAL;
        break;
    default: std::abort();  // the fuzz gives numbers only
    }
    return {row.name, kind, lo, hi, good, std::size_t(row.maxItems)};
}
TKey Row(const ORV::TStageKey& row, const char* good) { return Row(row, good, row.lo, row.hi); }

// A usable value of each DFE and clock recovery setting, in their tables' order.
const char* const kDfeGood[] = {"1e-4", "5", "0.5", "16", "0", "F"};
const char* const kCdrGood[] = {"0.5", "1", "64", "2", "8"};

// The number settings of the DFE's and its clock recovery's tables (the number ranges that other
// settings or the timing narrow are DfeRangeRefusals').
std::vector<TKey> DfeKeys()
{
    std::vector<TKey> keys;
    auto add = [&keys](const ORV::TStageKey& row, const char* good) {
        if (row.kind == ORV::SETTING_INTEGER)
            keys.push_back(Row(row, good));
        else if (row.kind == ORV::SETTING_NUMBER)
            keys.push_back(Row(row, good, 0, 0));
    };
    for (int i = 0; i < ORV::TDFE::KEY_COUNT; ++i)
        add(ORV::TDFE::kKeys[i], kDfeGood[i]);
    for (int i = 0; i < ORV::TCDR::ENTRY_COUNT; ++i)
        add(ORV::TCDR::kKeys[i], kCdrGood[i]);
    return keys;
}

const std::vector<TStage>& Stages()
{
    using namespace ORV;
    static const std::vector<TStage> stages = {
        {"(MDL_SUB_MODS DFE)(MDL_MOD_TYPE MOD_TYPE_NRZ)(DFE_PARM_BOPT F)", DfeKeys()},
        {"(MDL_SUB_MODS FFE)",
         {Row(TFFE::kKeys[0], "-0.1"), Row(TFFE::kKeys[1], "0.7"), Row(TFFE::kKeys[2], "-0.2"),
          Row(TFFE::kKeys[3], "0"), Row(TFFE::kKeys[4], "0")}},
        {"(MDL_SUB_MODS AFE)(AMI_AFE_MTYPE AFE_TYPE_TX)",
         {Row(TAFE::kKeys[TAFE::KEY_VOLTH], "0.5"), Row(TAFE::kKeys[TAFE::KEY_VOLTL], "-0.5"),
          Row(TAFE::kKeys[TAFE::KEY_IMPED], "50"), Row(TAFE::kKeys[TAFE::KEY_EDGET], "2e-11"),
          Row(TAFE::kKeys[TAFE::KEY_CCOMP], "1e-13"), Row(TAFE::kKeys[TAFE::KEY_TXDCD], "0"),
          Row(TAFE::kKeys[TAFE::KEY_TX_RJ], "0")}},
        {"(MDL_SUB_MODS PTH)",
         {Row(TPTH::kKeys[TPTH::KEY_OFST], "0.1"), Row(TPTH::kKeys[TPTH::KEY_GAIN], "2")}},
        {"(MDL_SUB_MODS AGC)",
         {Row(TAGC::kKeys[TAGC::KEY_ATKR], "1e-5"), Row(TAGC::kKeys[TAGC::KEY_DECR], "1e-4"),
          Row(TAGC::kKeys[TAGC::KEY_REFV], "1"), Row(TAGC::kKeys[TAGC::KEY_GAIN], "1"),
          Row(TAGC::kKeys[TAGC::KEY_MAXG], "1.2")}},
        // The frequency and its gain are bounded by half the sample rate.
        {"(MDL_SUB_MODS VCO)(VCO_PARM_WAVE VCO_WAVE_SIN)",
         {Row(TVCO::kKeys[TVCO::KEY_KVAL], "1e9", -kNyquist, kNyquist),
          Row(TVCO::kKeys[TVCO::KEY_FREQ], "2.5e9", 0, kNyquist),
          Row(TVCO::kKeys[TVCO::KEY_INIP], "0")}},
        // A Butterworth low-pass reads the order and the edge; the others are held to their
        // ranges all the same (the band in Hz, as the family reads it, and the edge below half
        // the sample rate).
        {"(MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BUTTER)(AMI_DSP_FTTYPE FLT_TYPE_LP)",
         {Row(TDSP::kKeys[TDSP::KEY_ORDER], "4"),
          Row(TDSP::kKeys[TDSP::KEY_FC], "1e10", 0, kHalfRate),
          Row(TDSP::kKeys[TDSP::KEY_Q], "0.7"),
          {"AMI_DSP_BW", OPEN, 0, kHalfRate, "1e9", 0},
          Row(TDSP::kKeys[TDSP::KEY_GAIN], "0"), Row(TDSP::kKeys[TDSP::KEY_SLOPE], "0.5"),
          Row(TDSP::kKeys[TDSP::KEY_RIPPLE], "1"), Row(TDSP::kKeys[TDSP::KEY_STOP], "40"),
          Row(TDSP::kKeys[TDSP::KEY_W], "0"), Row(TDSP::kKeys[TDSP::KEY_PD], "0.5"),
          Row(TDSP::kKeys[TDSP::KEY_PA], "1"), Row(TDSP::kKeys[TDSP::KEY_ZD], "1"),
          Row(TDSP::kKeys[TDSP::KEY_ZA], "2"), Row(TDSP::kKeys[TDSP::KEY_A1], "0.5"),
          Row(TDSP::kKeys[TDSP::KEY_B1], "-1")}},
        {"(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_MANUAL)",
         {Row(TCTLE::kKeys[TCTLE::KEY_PEAK], "5"), Row(TCTLE::kKeys[TCTLE::KEY_BW], "10"),
          Row(TCTLE::kKeys[TCTLE::KEY_BOOST], "6"), Row(TCTLE::kKeys[TCTLE::KEY_OFST], "0"),
          Row(TCTLE::kKeys[TCTLE::KEY_INDX], "1")}},
        {"(MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PZDT)",
         {Row(TCTLE::kKeys[TCTLE::KEY_OFST], "-3"), Row(TCTLE::kKeys[TCTLE::KEY_POLE], "5 10 20"),
          Row(TCTLE::kKeys[TCTLE::KEY_ZERO], "1 2")}},
        {"(MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN no_pulse.csv)",
         {Row(TFFEOpt::kKeys[TFFEOpt::KEY_NPRE], "1"), Row(TFFEOpt::kKeys[TFFEOpt::KEY_NPOS], "2")}},
    };
    return stages;
}

// Whether text (blanks around it aside) is one decimal number, read here on its own.
bool DecimalNumber(const std::string& text, double& value)
{
    std::size_t b = text.find_first_not_of(" \t\r\n");
    std::size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const std::string t = text.substr(b, e - b + 1);
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
        ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            ++exponent;
        if (exponent == 0)
            return false;
    }
    if (i != t.size())
        return false;
    value = std::strtod(t.c_str(), nullptr);
    return true;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

// Whether a list of values is one the stage refuses: an item that is no number, more items than
// max, a magnitude outside lo to hi.
bool BadList(const std::string& text, std::size_t max, double lo, double hi, std::size_t& count)
{
    const std::vector<std::string> items = Words(text);
    count = items.size();
    if (items.size() > max)
        return true;
    for (const std::string& item : items) {
        double v = 0.0;
        if (!DecimalNumber(item, v) || !(std::fabs(v) >= lo && std::fabs(v) <= hi))
            return true;
    }
    return false;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const long kRows = 128;

// The DFE and clock recovery numbers (values in the order of the DFE rows) outside their
// ranges at a bit time of 100 ps: LEVEL 1e-6 to 10, GAIN 0 to 1 / (LEVEL^2 x (1 + (NTAP - 1) /
// min(NAVE, 8))) (NTAP 0 and NAVE 0 as 1), BAND 0 to 1000, DELTA 0 to 1/8 of the bit time in ps, ALPHA 0 to LOCK / 8, LOCTOL 0 to
// 100. A bound taken from another setting counts only when that one is usable.
void DfeRangeRefusals(const std::vector<std::string>& values, std::vector<const char*>& bad)
{
    double gain = 0, ntap = 0, level = 0, nave = 0, band = 0, delta = 0, alpha = 0, lock = 0;
    double loctol = 0;
    const bool hasGain = DecimalNumber(values[0], gain), hasTaps = DecimalNumber(values[1], ntap);
    const bool hasAverages = DecimalNumber(values[3], nave);
    const bool hasLevel = DecimalNumber(values[2], level), hasBand = DecimalNumber(values[4], band);
    const bool hasDelta = DecimalNumber(values[5], delta);
    const bool hasAlpha = DecimalNumber(values[6], alpha), hasLock = DecimalNumber(values[7], lock);
    const bool hasTolerance = DecimalNumber(values[8], loctol);
    auto outside = [](bool has, double v, double lo, double hi) {
        return has && !(v >= lo && v <= hi);
    };
    using ORV::TCDR;
    using ORV::TDFE;
    const ORV::TStageKey& levelRow = TDFE::kKeys[TDFE::KEY_LEVEL];
    const bool levelOk = hasLevel && !outside(true, level, levelRow.lo, levelRow.hi);
    if (outside(hasLevel, level, levelRow.lo, levelRow.hi))
        bad.push_back("DFE_PARM_LEVEL");
    const bool tapsOk = hasTaps && ntap == std::trunc(ntap) && ntap >= 0 && ntap <= 65536;
    const bool averagesOk = hasAverages && nave == std::trunc(nave) && nave >= 0 && nave <= 1048576;
    if (tapsOk && levelOk && averagesOk) {
        const double taps = ntap > 0 ? ntap : 1.0;
        const double averaged = nave > 1 ? std::min(nave, 8.0) : 1.0;
        if (outside(hasGain, gain, 0.0, 1.0 / (level * level * (1.0 + (taps - 1.0) / averaged))))
            bad.push_back("DFE_PARM_GAIN");
    }
    const ORV::TStageKey& bandRow = TDFE::kKeys[TDFE::KEY_BAND];
    if (outside(hasBand, band, bandRow.lo, bandRow.hi))
        bad.push_back("DFE_PARM_BAND");
    if (outside(hasDelta, delta, 0.0, 0.125 * kBitTime * 1e12))
        bad.push_back("CDR_PARM_DELTA");
    if (hasLock && lock == std::trunc(lock) && lock >= 1 && lock <= 65536 &&
        outside(hasAlpha, alpha, 0.0, 0.125 * lock))
        bad.push_back("CDR_PARM_ALPHA");
    const ORV::TStageKey& toleranceRow = TCDR::kKeys[TCDR::ENTRY_LOCTOL];
    if (outside(hasTolerance, loctol, toleranceRow.lo, toleranceRow.hi))
        bad.push_back("CDR_PARM_LOCTOL");
}

// AMI_Init of params; after a failure two GetWave blocks must return 0 and change nothing; after
// a success (when sane) they must return 1 and hand back finite samples only: a setting Init took
// never fails a block. Returns AMI_Init's result and its message.
long Drive(const std::string& params, std::string& message, bool sane = false)
{
    std::vector<char> text(params.begin(), params.end());
    text.push_back('\0');
    std::vector<double> impulse(kRows, 0.0);
    impulse[2] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    const long result =
        AMI_Init(impulse.data(), kRows, 0, kDt, kBitTime, text.data(), &out, &handle, &msg);
    message = msg ? msg : "";
    if (!handle)
        return result;
    std::vector<double> wave(300);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i / 10) % 3 ? 0.5 : -0.5;
    const std::vector<double> before = wave;
    for (int block = 0; block < 2; ++block) {
        // The clock array a host gives: the bits the block starts (10 samples a bit) + 1.
        orvtest::THostClockArray clocks(block * long(wave.size()), long(wave.size()), {10, 1});
        const long r = AMI_GetWave(wave.data(), long(wave.size()), clocks.Data(), &out, handle);
        if (!clocks.CanaryKept() || !clocks.Terminated())
            std::abort();
        if (result == 0 && (r != 0 || wave != before || clocks.At(0) != -1.0))
            std::abort();
        if (result == 1 && sane) {
            for (double v : wave)
                if (!std::isfinite(v))
                    std::abort();
            if (r != 1)
                std::abort();
        }
    }
    AMI_Close(handle);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvfuzz::EnterScratchDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return -1;
    orvfuzz::EnterScratchDir();
    std::string message;

    // A chain of n stages: refused, by name, beyond 64.
    if (data[0] & 0x80) {
        const std::size_t n = data[0] & 0x7f;
        std::string names;
        for (std::size_t i = 0; i < n; ++i)
            names += i % 2 ? ",PTH" : " PTH";
        const long result = Drive("(rx (MDL_SUB_MODS \"" + names + "\")(PTH_PARM_GAIN 2))", message);
        const bool refused = Count(message, "AMI_Init failed: MDL_SUB_MODS names ") == 1;
        if ((n > 64) != refused || (n > 64 && result != 0))
            std::abort();
        return 0;
    }

    const TStage& stage = Stages()[data[0] % Stages().size()];
    // The lines behind the first byte, kept to characters a parameter value may hold.
    std::vector<std::string> values(1);
    for (std::size_t i = 1; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\n')
            values.emplace_back();
        else if (std::isalnum(static_cast<unsigned char>(c)) ||
                 (c != '\0' && std::strchr(" +-._:#%*", c)))
            values.back() += c;
    }
    values.resize(stage.keys.size());

    std::string params = std::string("(rx ") + stage.fixed;
    std::vector<const char*> bad;
    std::size_t poles = 0, zeros = 0;
    bool poleList = false;
    for (std::size_t k = 0; k < stage.keys.size(); ++k) {
        const TKey& key = stage.keys[k];
        std::string& value = values[k];
        if (value.find_first_not_of(' ') == std::string::npos)
            value = key.good;
        params += std::string("(") + key.name + " \"" + value + "\")";
        double v = 0.0;
        std::size_t count = 0;
        bool refused = false;
        switch (key.kind) {
        case NUMBER:
            refused = !DecimalNumber(value, v) || !std::isfinite(v);
            break;
        case REAL:
            refused = !DecimalNumber(value, v) || !(v >= key.lo && v <= key.hi);
            break;
        case OPEN:
            refused = !DecimalNumber(value, v) || !(v > key.lo && v < key.hi);
            break;
        case HALF:
            refused = !DecimalNumber(value, v) || !(v >= key.lo && v < key.hi);
            break;
        case INTEGER:
            refused = !DecimalNumber(value, v) || v != std::trunc(v) || v < key.lo || v > key.hi;
            break;
        case LIST:
            refused = BadList(value, key.maxItems, key.lo, key.hi, count);
            if (std::string(key.name) == "CTLE_PARM_POLE") {
                poles = count;
                poleList = true;
            } else {
                zeros = count;
            }
            break;
        }
        if (refused)
            bad.push_back(key.name);
    }
    params += ")";
    // More zeros than poles: refused naming the zeros.
    if (poleList && zeros > poles && bad.empty())
        bad.push_back("CTLE_PARM_ZERO");
    // FFE taps whose magnitudes sum to 1 or more leave no main tap: refused naming them all.
    if (std::string(stage.keys[0].name) == "FFE_PARM_PRE1") {
        double sum = 0.0;
        for (std::size_t k = 0; k < stage.keys.size(); ++k) {
            double v = 0.0;
            if (k != 1 && DecimalNumber(values[k], v))
                sum += std::fabs(v);
        }
        if (!(sum < 1.0))
            bad.push_back("FFE_PARM_PRE1");
    }
    // Tap counts beyond 256 taps together: refused naming both.
    if (std::string(stage.keys[0].name) == "AMI_FFEO_NPRE" && bad.empty()) {
        double pre = 0.0, post = 0.0;
        DecimalNumber(values[0], pre);
        DecimalNumber(values[1], post);
        if (pre + post + 1 > 256)
            bad.push_back("AMI_FFEO_NPRE");
    }

    if (std::string(stage.keys[0].name) == "DFE_PARM_GAIN")
        DfeRangeRefusals(values, bad);

    const long result = Drive(params, message, true);
    if (bad.empty())
        return 0;
    // Refused once, naming one of the settings that cannot be used.
    bool named = false;
    for (const char* key : bad)
        named = named || (message.find("AMI_Init failed: ") != std::string::npos &&
                           message.find(key) != std::string::npos);
    // Counted at line starts: the refusal quotes the value, which may hold the same words.
    if (result != 0 || !named || Count("\n" + message, "\nE AMI_Init failed: ") != 1)
        std::abort();
    return 0;
}

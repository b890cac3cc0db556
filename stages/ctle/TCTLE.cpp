#include "stages/ctle/TCTLE.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/DataTable.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/os/OsFile.h"
#include "stages/ctle/CtleResponse.h"
#include "variants/stages/ctle/OlderCtle.h"
#include "variants/stages/ctle/OlderCtleResponse.h"
#include "wfm/core/TWfmMemory.h"
#include "wfm/csv/TCsvWriter.h"

namespace ORV {

ORV_REGISTER_STAGE(TCTLE, "CTLE");

namespace {
const char* const kDataTypes[] = {"CTLE_DATA_FILE", "CTLE_DATA_PZDT", "CTLE_DATA_PARM"};
const char* const kModes[] = {"CTLE_MODE_DISABLED", "CTLE_MODE_PASSIVE", "CTLE_MODE_AGC",
                              "CTLE_MODE_MANUAL"};
const double kThreshold = 0.001;
// Where a CTLE's poles, zeros, peak and bandwidth lie (GHz), the peak over the gain at 0 Hz it
// reaches and the range of its gain at 0 Hz (dB), and the largest gain of a response table.
const double kMinGHz = 1e-3;
const double kMaxGHz = 1e3;
const double kMaxPeakingDb = 40.0;
const double kMaxOffsetDb = 40.0;
const double kMaxTableGain = 1e5;
const char* const kFrequencyReason = "GHz: a CTLE's poles and zeros lie between 1 MHz and 1 THz";

int MatchUpper(std::string text, const char* const* names, int count)
{
    strToUpper(text);
    return FindName(text, names, count);
}

uint64_t Digest(const std::vector<double>& values)
{
    uint64_t h = 1469598103934665603ull;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0, n = values.size() * sizeof(double); i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h ^ values.size();
}

std::string Bits(double value)
{
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return gFormat("%016llx", static_cast<unsigned long long>(b));
}
}  // namespace

const TStageKey TCTLE::kKeys[TCTLE::KEY_COUNT] = {
    {"CTLE_PARM_MODE", "CTLE mode"},
    {"CTLE_PARM_TYPE", "Data type"},
    {"CTLE_PARM_FILE", "FD response file"},
    {"CTLE_PARM_INDX", "FD response file beginning id"},
    {"CTLE_PARM_PEAK", "The location of the desired peak in the frequency response."},
    {"CTLE_PARM_BW", "The natural (or, unequalized) signal path bandwidth."},
    {"CTLE_PARM_BOOST", "The desired relative magnitude of the peak (dB). (mag(H(0)) = 1)"},
    {"CTLE_PARM_OFST", "The d.c. offset of the CTLE gain curve (dB) (manual mode)"},
    {"CTLE_PARM_POLE", "List of up to 3 poles in GHz (like p of matlab's zp2tf)"},
    {"CTLE_PARM_ZERO", "List of up to 2 zeros in GHz (like z of matlab's zp2tf)"},
    {"CTLE_OUPT_FILE", "Output generated FD array for checking purpose"},
};
const TStageKeyRule TCTLE::kKeyRule{nullptr};
// Without the dump the entries end before CTLE_OUPT_FILE.
const int TCTLE::kEntryCount = OLDER_CTLE_NO_DUMP ? TCTLE::KEY_OUPT : TCTLE::KEY_COUNT;

bool wfmWriteByPattern(TWfmMemory& wave, const std::string& path,
                       const std::vector<TWfmWriter<double*>*>& writers)
{
    for (TWfmWriter<double*>* writer : writers)
        if (writer && writer->Fits(path))
            return writer->Write(&wave, path);
    return false;
}

TCTLE::~TCTLE() = default;

bool TCTLE::DefineKeys(TAMIParam& tree)
{
    TStageKey keys[KEY_COUNT];
    std::copy(kKeys, kKeys + KEY_COUNT, keys);
    if constexpr (OLDER_CTLE_LISTS) {
        keys[KEY_POLE].description = OLDER_CTLE_POLE_DESCRIPTION;
        keys[KEY_ZERO].description = OLDER_CTLE_ZERO_DESCRIPTION;
    }
    DefineKeysFrom(tree, keys, kEntryCount, nullptr);
    return true;
}

std::string TCTLE::ResolveTablePath() const
{
    const std::string& given = Value(KEY_FILE);
    if (os::IsNonDirectory(given) && gFileExists(given))
        return given;
    const char* dir = os::GetEnv("AMI_LIB_PATH");
    if (!dir)
        return std::string();
    std::string name = gFileBaseName(given, true);
    if (name.empty())
        return std::string();
    std::string path = std::string(dir) + "/" + name;
    return (os::IsNonDirectory(path) && gFileExists(path)) ? path : std::string();
}

std::string TCTLE::CacheKey(int type, double dt)
{
    std::string key = std::to_string(type) + "|" + Bits(dt);
    for (int i = 0; i < KEY_COUNT; ++i)
        if (i != KEY_OUPT)
            key += "|" + Value(i);
    if (type == DATA_FILE) {
        std::string path = ResolveTablePath();
        int64_t mtime = 0;
        if (path.empty() || !os::ModTimeNs(path, mtime))
            return std::string();
        key += "|" + path + "|" + std::to_string(gFileSize(path)) + "|" + std::to_string(mtime);
    }
    return key;
}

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

void TCTLE::CheckTable(const TTable& table, const std::vector<std::size_t>& lines, int column,
                       const std::string& path) const
{
    const std::size_t first = std::size_t(column), need = first + 2;
    auto where = [&](std::size_t row) {
        return "CTLE: CTLE_PARM_FILE " + path +
               (row < lines.size() ? ", line " + std::to_string(lines[row]) : std::string());
    };
    auto blank = [](const TRow& row) {
        return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
    };
    // The header: the first row with cells (the first row for OLDER_CTLE_TABLE).
    std::size_t header = 0;
    if constexpr (!OLDER_CTLE_TABLE)
        while (header < table.size() && blank(table[header]))
            ++header;
    if (header >= table.size())
        throw where(header) + ": the table holds no header row";
    if (table[header].size() < need)
        throw where(header) + ": " + Name(KEY_INDX) + " \"" + Value(KEY_INDX) +
            "\" takes columns " + std::to_string(first + 1) + " and " + std::to_string(first + 2) +
            ", and its rows hold " + std::to_string(table[header].size()) + " cells";
    std::size_t rows = 0;
    double last = 0.0;
    for (std::size_t r = header + 1; r < table.size(); ++r) {
        const TRow& row = table[r];
        if (blank(row))
            continue;
        double values[3] = {0.0, 0.0, 0.0};
        const std::size_t cells[3] = {0, first, first + 1};
        for (int k = 0; k < 3; ++k) {
            const std::string& cell = cells[k] < row.size() ? row[cells[k]] : std::string();
            const std::string at = where(r) + ", column " + std::to_string(cells[k] + 1) + ": ";
            if (cell.empty())
                throw at + "the cell is empty (the value pair of " + Name(KEY_INDX) + " \"" +
                    Value(KEY_INDX) + "\" needs columns " + std::to_string(first + 1) + " and " +
                    std::to_string(first + 2) + ")";
            if (cell.compare(0, 3, "\xEF\xBB\xBF") == 0)
                throw at + gQuoteText(cell) + " begins with a byte-order mark, which belongs at "
                           "the start of a file only";
            const TNumberRead read = gReadReal(cell, values[k]);
            if (!read)
                throw at + read.cause;
        }
        if (!(values[0] >= 0.0 && values[0] <= 1e13))
            throw where(r) + ", column 1: frequency " + gQuoteText(row[0]) +
                " is not from 0 to 1e13 Hz";
        if (rows > 0 && !(values[0] > last))
            throw where(r) + ": frequency " + gQuoteText(row[0]) + " does not lie above the row before";
        const double gain = OLDER_CTLE_TABLE
                                ? std::hypot(values[1], values[2])
                                : gCtleTableGain(table[header][first], values[1], values[2]);
        if (!(gain <= kMaxTableGain))
            throw where(r) + ": the gain " + gFormat("%g", gain) + " of " + gQuoteText(row[first]) +
                ", " + gQuoteText(row[first + 1]) + " is above 1e5 (100 dB), more than a CTLE has";
        last = values[0];
        ++rows;
    }
    if (rows < 2)
        throw where(table.size()) + ": the table holds " + std::to_string(rows) +
            " frequency rows; a response takes at least two";
}

std::string TCTLE::CurveText(int type) const
{
    switch (type) {
    case DATA_FILE:
        return "CTLE_PARM_FILE " + Value(KEY_FILE);
    case DATA_PZDT:
        return SettingText(KEY_POLE).substr(StageName().size() + 2) + " and " +
               SettingText(KEY_ZERO).substr(StageName().size() + 2);
    default:
        return SettingText(KEY_PEAK).substr(StageName().size() + 2) + ", " +
               SettingText(KEY_BW).substr(StageName().size() + 2) + " and " +
               SettingText(KEY_BOOST).substr(StageName().size() + 2);
    }
}

bool TCTLE::BuildResponse(std::vector<double>& response)
{
    response.clear();
    switch (MatchUpper(Value(KEY_TYPE), kDataTypes, 3)) {
    case DATA_FILE: {
        std::string path = ResolveTablePath();
        if (path.empty()) {
            if (IsBlank(KEY_FILE))
                throw StageName() + ": " + Name(KEY_FILE) +
                    " is absent: CTLE_DATA_FILE reads the response from a table";
            const char* dir = os::GetEnv("AMI_LIB_PATH");
            throw SettingText(KEY_FILE) + " names no file that can be read" +
                (dir ? ", as given or as " + gFileBaseName(Value(KEY_FILE), true) +
                           " in AMI_LIB_PATH " + dir
                     : std::string());
        }
        const int column = TableColumn();
        TTable table;
        std::vector<std::size_t> lines;
        if (!ReadTable(KEY_FILE, path, table, &lines))
            return false;
        CheckTable(table, lines, column, path);
        std::string reason;
        bool read = false;
        if constexpr (OLDER_CTLE_TABLE)
            read = gOlderCtleTableResponse(table, column, response, reason);
        else
            read = gCtleTableResponse(table, column, response, reason);
        if (!read)
            throw "CTLE: CTLE_PARM_FILE " + path + ": " + reason;
        return true;
    }
    case DATA_PZDT: {
        if constexpr (OLDER_CTLE_LISTS) {
            // The lists are checked (three poles, two zeros, each above 0 Hz) before they are used.
            FrequencyList(KEY_POLE, 3, "pole");
            FrequencyList(KEY_ZERO, 2, "zero");
            std::string reason;
            if (gOlderCtleListResponse(Value(KEY_POLE), Value(KEY_ZERO), response, reason))
                return true;
            throw "CTLE: " + CurveText(DATA_PZDT) + ": " + reason;
        }
        TPoleZero pz = PoleZero();
        gCtlePoleZeroResponse(pz.gain, pz.poles, pz.zeros, response);
        return true;
    }
    case DATA_PARM: {
        const TPeaking p = Peaking();
        const double dt = SampleInterval();
        if (std::size_t(std::max(0L, gCtlePeakingPoints(dt))) > MAX_DUMP_POINTS) {
            TLogger::Instance().Log(LOG_WARNING,
                                    "CTLE: the peaking curve at a sample interval of %g s has more "
                                    "than %zu points: no array of it is made",
                                    dt, MAX_DUMP_POINTS);
            return false;
        }
        return gCtlePeakingResponse(p.peak, p.bw, p.boost, p.offset, p.mode, dt, response);
    }
    default:
        return false;
    }
}

bool TCTLE::WriteDump(const std::vector<double>& response, const std::string& path)
{
    // The form without the dump links no csv writer (the older build has none).
    if constexpr (OLDER_CTLE_NO_DUMP) {
        return false;
    } else {
        const size_t n = response.size() / 3;
        std::vector<double> freq(response.begin(), response.begin() + n);
        std::vector<double> mag(n), re(n), im(n);
        for (size_t k = 0; k < n; ++k) {
            re[k] = response[n + 2 * k];
            im[k] = response[n + 2 * k + 1];
            mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        }
        TWfmMemory wave;
        wave.SetAxis(freq.data(), int(n));
        wave.AddColumn(mag.data(), "MEG");
        wave.AddColumn(re.data(), "REAL");
        wave.AddColumn(im.data(), "IMAG");
        TCsvWriter writer;
        // Lanes of one model write one dump: one writer at a time.
        const TFileNameLock named(path);
        return wfmWriteByPattern(wave, path, {&writer});
    }
}

void TCTLE::DumpIfChanged(const std::vector<double>& response, const std::string& path)
{
    const uint64_t digest = Digest(response);
    if (path == mDumpPath && digest == mDumpDigest)
        return;
    ++mDumpCount;
    WriteDump(response, path);
    mDumpPath = path;
    mDumpDigest = digest;
}

bool TCTLE::ConvertResponse(TResponseGrid& grid, double dt, bool causalForm, int type)
{
    const EImpulseStatus status = causalForm
                                      ? gResponseToCausalImpulse(grid, mImpulse, dt, kThreshold)
                                      : gResponseToImpulse(grid, mImpulse, dt, kThreshold);
    return Converted(status, dt, type);
}

bool TCTLE::Converted(EImpulseStatus status, double dt, int type)
{
    const std::string curve = "CTLE: the curve of " + CurveText(type);
    switch (status) {
    case IMPULSE_OK:
        if (!gAllFinite(mImpulse))
            NotFinite(type);
        return true;
    case IMPULSE_NOT_FINITE:
        NotFinite(type);
        return false;
    case IMPULSE_TOO_LONG:
        throw curve + gFormat(" would need an impulse response longer than %zu samples of %g s "
                              "(MDL_SAMP_INT)",
                              MAX_IMPULSE_TAPS, dt);
    case IMPULSE_NO_MEMORY:
        throw std::string("CTLE: out of memory for the impulse response");
    case IMPULSE_EMPTY:
        throw curve + " is zero at every frequency: it has no impulse response";
    default:
        throw curve + gFormat(" has no impulse response at %g s (MDL_SAMP_INT)", dt);
    }
}

void TCTLE::NotFinite(int type) const
{
    throw "CTLE: the curve of " + CurveText(type) + " gives a value that is not finite";
}

// The peaking curve goes to the conversion point by point; the array is built only for a dump.
bool TCTLE::BuildPeakingImpulse(double dt, const std::string& dumpPath)
{
    const TPeaking p = Peaking();
    ++mBuildCount;
    TCtlePeakingGrid grid(p.peak, p.bw, p.boost, p.offset, p.mode, dt);
    if (!dumpPath.empty()) {
        // The dump holds the curve's whole grid: refused, with the stage going on, beyond its bound.
        if (grid.Count() < 1 || grid.Count() > MAX_DUMP_POINTS) {
            TLogger::Instance().Log(LOG_WARNING,
                                    "CTLE: CTLE_OUPT_FILE %s not written: the peaking curve at a "
                                    "sample interval of %g s has more than %zu points",
                                    dumpPath.c_str(), dt, MAX_DUMP_POINTS);
        } else {
            std::vector<double> response;
            gCtlePeakingResponse(p.peak, p.bw, p.boost, p.offset, p.mode, dt, response);
            DumpIfChanged(response, dumpPath);
        }
    }
    // A disabled CTLE passes the signal through unchanged.
    if (p.mode == CTLE_MODE_DISABLED) {
        mImpulse.assign(1, 1.0);
        return true;
    }
    // The causal filter of the curve (its bilinear transform), or the causal half of its sampled
    // form.
    if constexpr (!OLDER_CTLE_CAUSAL_HALF) {
        if (!Converted(gCtleBilinearImpulse(grid.Rational(), dt, kThreshold, mImpulse), dt,
                       DATA_PARM))
            return false;
        // The passive mode's scale is the curve's peak on its grid, which lies at or below the
        // grid point where the curve starts to fall for good.
        if (p.mode == CTLE_MODE_PASSIVE)
            for (std::size_t i = 0, n = grid.PeakScanCount(); i < n; ++i)
                grid.Value(i);
    } else {
        if (grid.Count() < 1)
            throw gFormat("CTLE: the peaking curve at a sample interval of %g s (MDL_SAMP_INT) "
                          "needs more frequency points than the stage holds",
                          dt);
        if (!ConvertResponse(grid, dt, false, DATA_PARM))
            return false;
    }
    const double scale = grid.Scale();
    if (scale != 1.0)
        for (double& tap : mImpulse)
            tap *= scale;
    if (!gAllFinite(mImpulse))
        NotFinite(DATA_PARM);
    return true;
}

bool TCTLE::BuildArrayImpulse(double dt, const std::string& dumpPath)
{
    std::vector<double> response;
    const bool built = BuildResponse(response);
    ++mBuildCount;
    if (!built || response.empty())
        return false;
    if (!dumpPath.empty())
        DumpIfChanged(response, dumpPath);
    const int type = MatchUpper(Value(KEY_TYPE), kDataTypes, 3);
    if (!gAllFinite(response))
        NotFinite(type);
    // The pole-zero curve as its causal filter (bilinear transform), a table in its causal form;
    // else the causal half of every sampled curve.
    if constexpr (!OLDER_CTLE_CAUSAL_HALF) {
        if (type == DATA_PZDT)
            return Converted(gCtleBilinearImpulse(PoleZeroRational(), dt, kThreshold, mImpulse),
                             dt, type);
        TResponseArray grid(response);
        return ConvertResponse(grid, dt, type == DATA_FILE, type);
    }
    TResponseArray grid(response);
    return ConvertResponse(grid, dt, false, type);
}

bool TCTLE::Setup()
{
    const int type = MatchUpper(Value(KEY_TYPE), kDataTypes, 3);
    if (type < 0) {
        mCacheKey.clear();
        mImpulse.clear();
        ForgetSettings();
        if (Value(KEY_TYPE).empty())
            throw std::string("CTLE: CTLE_PARM_TYPE is absent");
        throw SettingText(KEY_TYPE) + " is not CTLE_DATA_FILE, CTLE_DATA_PZDT or CTLE_DATA_PARM";
    }
    // The settings parsed last time and, for a table, the same file: the impulse response stands.
    if (!mCacheKey.empty() && SameSettings() &&
        (type != DATA_FILE || FileStamp(ResolveTablePath()) == mFileStamp)) {
        if (mImpulse.size() != mCachedImpulse.size())
            mImpulse = mCachedImpulse;
        return true;
    }

    CheckNumbers();
    const double dt = SampleInterval();
    const std::string dumpPath = OLDER_CTLE_NO_DUMP ? std::string() : Value(KEY_OUPT);
    const std::string key = CacheKey(type, dt);
    if (!key.empty() && key == mCacheKey) {
        if (mImpulse.size() != mCachedImpulse.size())
            mImpulse = mCachedImpulse;
        // Same response: the dump is due only under a new name.
        if (!dumpPath.empty() && dumpPath != mDumpPath) {
            std::vector<double> response;
            if (BuildResponse(response) && !response.empty())
                DumpIfChanged(response, dumpPath);
        }
        KeepSettings();
        return true;
    }

    mCacheKey.clear();
    mCachedImpulse.clear();
    ForgetSettings();
    mImpulse.clear();
    const bool built = type == DATA_PARM ? BuildPeakingImpulse(dt, dumpPath)
                                         : BuildArrayImpulse(dt, dumpPath);
    if (!built) {
        mImpulse.clear();
        return false;
    }
    mCacheKey = key;
    mCachedImpulse = mImpulse;
    mFileStamp = type == DATA_FILE ? FileStamp(ResolveTablePath()) : std::string();
    KeepSettings();
    return true;
}

bool TCTLE::Reset()
{
    mImpulse.clear();
    return true;
}

}  // namespace ORV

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
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/os/OsFile.h"
#include "stages/ctle/CtleResponse.h"
#include "variants/OlderBuild.h"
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
// The older build has no response dump: its entries end before CTLE_OUPT_FILE.
const int TCTLE::kEntryCount = OLDER_BUILD ? TCTLE::KEY_OUPT : TCTLE::KEY_COUNT;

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
    if constexpr (OLDER_BUILD) {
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

TCTLE::TPeaking TCTLE::Peaking() const
{
    TPeaking p;
    p.mode = MatchUpper(Value(KEY_MODE), kModes, 4);
    p.peak = NumberSetting(KEY_PEAK);
    p.bw = NumberSetting(KEY_BW);
    p.boost = NumberSetting(KEY_BOOST);
    p.offset = (p.mode == CTLE_MODE_MANUAL) ? NumberSetting(KEY_OFST) : 0.0;
    // Both are poles of the curve: at 0 Hz or below it has no causal stable filter.
    for (int key : {int(KEY_PEAK), int(KEY_BW)})
        if (!((key == KEY_PEAK ? p.peak : p.bw) > 0.0))
            throw SettingText(key) + " is not above 0 GHz: the peaking curve has no causal "
                                     "stable filter with a pole there";
    return p;
}

std::vector<std::string> TCTLE::ListItems(int key) const
{
    // Commas or blanks between the values (blanks in front of the first one aside); in the older
    // build commas only.
    std::vector<std::string> items;
    if constexpr (OLDER_BUILD) {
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
    if (items.size() > maxCount || (OLDER_BUILD && items.size() != maxCount))
        throw SettingText(key) + " holds " + std::to_string(items.size()) +
            " values; the CTLE takes " + (OLDER_BUILD ? "exactly " : "at most ") +
            std::to_string(maxCount) + " " + what + "s";
    std::vector<double> values;
    for (const std::string& item : items) {
        double v = 0.0;
        if (!gReadSettingNumber(item, v))
            throw SettingText(key) + " is not a list of numbers";
        // The older build reads Hz as written, the full build GHz by magnitude (matlab's lists
        // write left-half-plane roots negative).
        if constexpr (!OLDER_BUILD)
            v = std::fabs(v) * 1e9;
        if (!(v > 0.0)) {
            const std::string unit = OLDER_BUILD ? "0 Hz" : "0 GHz";
            throw SettingText(key) + " holds " + item + ": " +
                (std::string(what) == "pole"
                     ? "a pole at " + unit + (OLDER_BUILD ? " or below" : "") +
                           " has no causal stable filter"
                     : "a zero frequency must lie above " + unit);
        }
        if (!std::isfinite(v))
            throw SettingText(key) + " holds " + item + ", beyond the range of a number";
        values.push_back(v);
    }
    return values;
}

TCTLE::TPoleZero TCTLE::PoleZero() const
{
    TPoleZero pz;
    pz.gain = std::pow(10.0, NumberSetting(KEY_OFST) / 20.0);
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
    return pz;
}

void TCTLE::CheckNumbers() const
{
    // Every number setting given is wholly a number of its kind, whichever curve reads it.
    if (!Value(KEY_INDX).empty())
        IntegerSetting(KEY_INDX, 0);
    for (int key : {int(KEY_PEAK), int(KEY_BW), int(KEY_BOOST), int(KEY_OFST)})
        if (!Value(key).empty())
            NumberSetting(key);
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

bool TCTLE::BuildResponse(std::vector<double>& response)
{
    response.clear();
    switch (MatchUpper(Value(KEY_TYPE), kDataTypes, 3)) {
    case DATA_FILE: {
        std::string path = ResolveTablePath();
        if (path.empty()) {
            TLogger::Instance().Log(LOG_ERROR, "CTLE response file %s not found",
                                    Value(KEY_FILE).c_str());
            return false;
        }
        const int column = IntegerSetting(KEY_INDX, 0);
        TTable table;
        if (!ReadTable(KEY_FILE, path, table))
            return false;
        std::string reason;
        bool read = false;
        if constexpr (OLDER_BUILD)
            read = gOlderCtleTableResponse(table, column, response, reason);
        else
            read = gCtleTableResponse(table, column, response, reason);
        if (!read) {
            TLogger::Instance().Log(LOG_ERROR, "CTLE response file %s: %s", path.c_str(),
                                    reason.c_str());
            return false;
        }
        return true;
    }
    case DATA_PZDT: {
        if constexpr (OLDER_BUILD) {
            // The lists are checked (three poles, two zeros, each above 0 Hz) before they are used.
            FrequencyList(KEY_POLE, 3, "pole");
            FrequencyList(KEY_ZERO, 2, "zero");
            std::string reason;
            if (gOlderCtleListResponse(Value(KEY_POLE), Value(KEY_ZERO), response, reason))
                return true;
            TLogger::Instance().Log(LOG_ERROR, "CTLE pole and zero lists: %s", reason.c_str());
            return false;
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
    // The older build has no dump (and no csv writer).
    if constexpr (OLDER_BUILD) {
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

bool TCTLE::ConvertResponse(TResponseGrid& grid, double dt, bool causalForm)
{
    const EImpulseStatus status = causalForm
                                      ? gResponseToCausalImpulse(grid, mImpulse, dt, kThreshold)
                                      : gResponseToImpulse(grid, mImpulse, dt, kThreshold);
    return Converted(status, dt);
}

bool TCTLE::Converted(EImpulseStatus status, double dt)
{
    switch (status) {
    case IMPULSE_OK:
        return true;
    case IMPULSE_NOT_FINITE:
        LogNotFinite();
        return false;
    case IMPULSE_TOO_LONG:
        TLogger::Instance().Log(LOG_ERROR,
                                "CTLE frequency response refused: its impulse response would be "
                                "longer than %zu samples of %g s",
                                MAX_IMPULSE_TAPS, dt);
        return false;
    case IMPULSE_NO_MEMORY:
        TLogger::Instance().Log(LOG_ERROR, "CTLE impulse response: out of memory");
        return false;
    case IMPULSE_BAD_INPUT:
        TLogger::Instance().Log(LOG_ERROR,
                                "CTLE frequency response has no impulse response at %g s (fewer "
                                "than two points, frequencies not increasing, or no causal stable "
                                "filter)",
                                dt);
        return false;
    default:
        return false;
    }
}

void TCTLE::LogNotFinite()
{
    TLogger::Instance().Log(LOG_ERROR, "CTLE frequency response holds a value that is not finite");
}

// The peaking curve goes to the conversion point by point; the array is built only for a dump.
bool TCTLE::BuildPeakingImpulse(double dt, const std::string& dumpPath)
{
    const TPeaking p = Peaking();
    ++mBuildCount;
    TCtlePeakingGrid grid(p.peak, p.bw, p.boost, p.offset, p.mode, dt);
    if (grid.Count() < 1) {
        TLogger::Instance().Log(LOG_ERROR,
                                "CTLE peaking response refused: a sample interval of %g s needs "
                                "more frequency points than the stage holds",
                                dt);
        return false;
    }
    if (!dumpPath.empty()) {
        // The dump holds the curve's whole grid: refused, with the stage going on, beyond its bound.
        if (grid.Count() > MAX_DUMP_POINTS) {
            TLogger::Instance().Log(LOG_WARNING,
                                    "CTLE: CTLE_OUPT_FILE %s not written: the peaking curve at a "
                                    "sample interval of %g s has %zu points, the dump at most %zu",
                                    dumpPath.c_str(), dt, grid.Count(), MAX_DUMP_POINTS);
        } else {
            std::vector<double> response;
            gCtlePeakingResponse(p.peak, p.bw, p.boost, p.offset, p.mode, dt, response);
            DumpIfChanged(response, dumpPath);
        }
    }
    // The full build takes the causal filter of the curve (its bilinear transform); the older
    // build the causal half of its sampled form.
    if constexpr (!OLDER_BUILD) {
        if (!Converted(gCtleBilinearImpulse(grid.Rational(), dt, kThreshold, mImpulse), dt))
            return false;
        // The passive mode's scale is the curve's peak on its grid.
        if (p.mode == CTLE_MODE_PASSIVE)
            for (std::size_t i = 0; i < grid.Count(); ++i)
                grid.Value(i);
    } else if (!ConvertResponse(grid, dt, false)) {
        return false;
    }
    const double scale = grid.Scale();
    if (scale != 1.0)
        for (double& tap : mImpulse)
            tap *= scale;
    if (!gAllFinite(mImpulse)) {
        LogNotFinite();
        return false;
    }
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
    if (!gAllFinite(response)) {
        LogNotFinite();
        return false;
    }
    // The full build: the pole-zero curve as its causal filter (bilinear transform), a table in
    // its causal form.
    if constexpr (!OLDER_BUILD) {
        const int type = MatchUpper(Value(KEY_TYPE), kDataTypes, 3);
        if (type == DATA_PZDT)
            return Converted(gCtleBilinearImpulse(PoleZeroRational(), dt, kThreshold, mImpulse),
                             dt) &&
                   gAllFinite(mImpulse);
        TResponseArray grid(response);
        return ConvertResponse(grid, dt, type == DATA_FILE) && gAllFinite(mImpulse);
    }
    TResponseArray grid(response);
    return ConvertResponse(grid, dt, false) && gAllFinite(mImpulse);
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
    const std::string dumpPath = OLDER_BUILD ? std::string() : Value(KEY_OUPT);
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

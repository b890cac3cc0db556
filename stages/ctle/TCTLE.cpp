/*
 * Turns the CTLE's settings into the impulse response in mImpulse and keeps a copy, so that an
 * unchanged setup costs little. Setup reads the settings into mSettings, from which the other
 * methods work, and picks a builder: one for the peaking curve, one for curves held as an array.
 * Both end in Converted, which maps a conversion status to success or a thrown text. The cache
 * members are cleared before a build and filled only after it succeeds, so a build that throws
 * leaves no stale response behind.
 */
#include "stages/ctle/TCTLE.h"

#include <algorithm>
#include <cstring>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/DataTable.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/os/OsFile.h"
#include "stages/ctle/CtleResponse.h"
#include "variants/stages/ctle/OlderCtle.h"
#include "variants/stages/ctle/OlderCtleResponse.h"

namespace ORV {

ORV_REGISTER_STAGE(TCTLE, "CTLE");

namespace {
const double kThreshold = 0.001;

// Gives the index of the name in the row, negative when none fits. Setup uses that index directly
// as an EDataType, so the row's names must stand in the enum's order. The text is taken by value
// because it is upper-cased in place.
int MatchUpper(std::string text, const TStageKey& row)
{
    strToUpper(text);
    return FindName(text, row.names, row.nameCount);
}

// The exact bit pattern, so that two sample intervals differing only in their last digit still get
// different cache keys: 1.0 gives 3ff0000000000000.
std::string Bits(double value)
{
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return gFormat("%016llx", static_cast<unsigned long long>(b));
}
}  // namespace

const TStageKeyRule TCTLE::kKeyRule{nullptr};
// Without the dump the entries end before CTLE_OUPT_FILE.
const int TCTLE::kEntryCount = OLDER_CTLE_NO_DUMP ? TCTLE::KEY_OUPT : TCTLE::KEY_COUNT;

TCTLE::~TCTLE() = default;

bool TCTLE::DefineKeys(TAMIParam& tree)
{
    // The shared table is constant, so the older build's descriptions go into a local copy.
    TStageKey keys[KEY_COUNT];
    std::copy(kKeys, kKeys + KEY_COUNT, keys);
    if constexpr (OLDER_CTLE_LISTS) {
        keys[KEY_POLE].description = OLDER_CTLE_POLE_DESCRIPTION;
        keys[KEY_ZERO].description = OLDER_CTLE_ZERO_DESCRIPTION;
    }
    DefineKeysFrom(tree, keys, kEntryCount, nullptr);
    return true;
}

// CTLE_OUPT_FILE is left out because it does not alter the response; Setup deals with a new dump
// name itself. For a table, size and modification time join the path, so an edited file under the
// same name gives a new key. An empty result means the response must not be cached. Needs
// mSettings to be read already.
std::string TCTLE::CacheKey(int type, double dt)
{
    std::string key = std::to_string(type) + "|" + Bits(dt);
    for (int i = 0; i < KEY_COUNT; ++i)
        if (i != KEY_OUPT)
            key += "|" + Value(i);
    if (type == DATA_FILE) {
        const std::string& path = mSettings.table;
        int64_t mtime = 0;
        if (path.empty() || !os::ModTimeNs(path, mtime))
            return std::string();
        key += "|" + path + "|" + std::to_string(gFileSize(path)) + "|" + std::to_string(mtime);
    }
    return key;
}

// The substr calls drop the stage name and two more characters from each setting's text, for the
// name CTLE the six of a "CTLE: " prefix, since the messages built around this text bring their
// own.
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

// There are two ways to fail: false when the table cannot be read or the peaking curve has too
// many points, and a thrown text when the content is refused.
bool TCTLE::BuildResponse(std::vector<double>& response)
{
    response.clear();
    switch (mSettings.type) {
    case DATA_FILE: {
        const std::string& path = mSettings.table;
        TTable table;
        std::vector<std::size_t> lines;
        if (!ReadTable(KEY_FILE, path, table, &lines))
            return false;
        // Must come before the response is computed, as its refusals name the line and column
        // while those below name only the file.
        CheckTable(table, lines, mSettings.column, path);
        std::string reason;
        bool read = false;
        if constexpr (OLDER_CTLE_TABLE)
            read = gOlderCtleTableResponse(table, mSettings.column, response, reason);
        else
            read = gCtleTableResponse(table, mSettings.column, response, reason);
        if (!read)
            throw "CTLE: CTLE_PARM_FILE " + path + ": " + reason;
        return true;
    }
    case DATA_PZDT: {
        if constexpr (OLDER_CTLE_LISTS) {
            std::string reason;
            if (gOlderCtleListResponse(Value(KEY_POLE), Value(KEY_ZERO), response, reason))
                return true;
            throw "CTLE: " + CurveText(DATA_PZDT) + ": " + reason;
        }
        const TPoleZero& pz = mSettings.poleZero;
        gCtlePoleZeroResponse(pz.gain, pz.poles, pz.zeros, response);
        return true;
    }
    case DATA_PARM: {
        const TPeaking& p = mSettings.peaking;
        const double dt = Context().sampleInterval;
        // The count is signed, so a negative one is raised to 0 first; cast directly to
        // std::size_t it would become a huge number. The bound is 2^22, or 4194304 points.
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

bool TCTLE::ConvertResponse(TResponseGrid& grid, double dt, bool causalForm, int type)
{
    const EImpulseStatus status = causalForm
                                      ? gResponseToCausalImpulse(grid, mImpulse, dt, kThreshold)
                                      : gResponseToImpulse(grid, mImpulse, dt, kThreshold);
    return Converted(status, dt, type);
}

// Either returns true or throws: NotFinite does not return, so the false after it is not reached.
// The messages name the curve by its settings, as the status alone does not tell which of them
// caused it.
bool TCTLE::Converted(EImpulseStatus status, double dt, int type)
{
    const std::string curve = "CTLE: the curve of " + CurveText(type);
    switch (status) {
    case IMPULSE_OK:
        // A successful conversion is still checked tap by tap, as the signal is convolved with
        // these values.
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
    const TPeaking& p = mSettings.peaking;
    // Counted before anything can throw, so a refused peaking curve counts as a build.
    // BuildArrayImpulse counts only once BuildResponse has returned.
    ++mBuildCount;
    TCtlePeakingGrid grid(p.peak, p.bw, p.boost, p.offset, p.mode, dt);
    // The dump comes before the test for a disabled CTLE, so that mode can still write its curve.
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
        // Convolution with a single tap of 1.0 returns its input.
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
    // Read only now because the passive scale is a peak over grid points, which the scan above or
    // the conversion has to visit first.
    const double scale = grid.Scale();
    if (scale != 1.0)
        for (double& tap : mImpulse)
            tap *= scale;
    // Finite taps can overflow when scaled, so the check made in Converted is not enough here.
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
    // Dumped before the finite check, so a curve that is about to be refused can still be looked
    // at in its file.
    if (!dumpPath.empty())
        DumpIfChanged(response, dumpPath);
    const int type = mSettings.type;
    if (!gAllFinite(response))
        NotFinite(type);
    // The pole-zero curve as its causal filter (bilinear transform), a table in its causal form;
    // else the causal half of every sampled curve.
    if constexpr (!OLDER_CTLE_CAUSAL_HALF) {
        // The taps come straight from the poles and zeros; the sampled array has served only the
        // dump and the finite check.
        if (type == DATA_PZDT) {
            const TPoleZero& pz = mSettings.poleZero;
            return Converted(gCtleBilinearImpulse(gCtlePoleZeroRational(pz.gain, pz.poles, pz.zeros),
                                                  dt, kThreshold, mImpulse),
                             dt, type);
        }
        TResponseArray grid(response);
        return ConvertResponse(grid, dt, type == DATA_FILE, type);
    }
    TResponseArray grid(response);
    return ConvertResponse(grid, dt, false, type);
}

void TCTLE::RequireCurveSampling(int type) const
{
    // At 4 samples per bit x is pi / 8 and tan(x) / x is 0.414 / 0.393, printed as 1.05. From 1
    // sample per bit downwards x reaches pi / 2 or more, where the tangent no longer gives a
    // usable factor, hence the word "infinity".
    const double x = M_PI / (2.0 * Context().samplesPerBitRatio);
    RequireSamplesPerBit(
        MIN_CURVE_SAMPLES_PER_BIT,
        gFormat("the causal filter of %s gives half the bit rate the curve's gain at %s; it "
                "takes at least %g samples per bit (the gain at 1.27 times that frequency there)",
                CurveText(type).c_str(),
                x < M_PI / 2.0 ? gFormat("%.3g times that frequency", std::tan(x) / x).c_str()
                               : "infinity",
                MIN_CURVE_SAMPLES_PER_BIT));
}

// Two cache tests stand before a build. The first compares setting texts and needs no parsing. The
// second compares the full key after parsing and catches, for example, a change of CTLE_OUPT_FILE
// alone. Refused settings empty the cache, so an old response cannot answer for them on the next
// call.
bool TCTLE::Setup()
{
    const int type = MatchUpper(Value(KEY_TYPE), kKeys[KEY_TYPE]);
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
        // Reset empties mImpulse, so differing sizes show that the copy has to be restored; equal
        // sizes save copying it for every block.
        if (mImpulse.size() != mCachedImpulse.size())
            mImpulse = mCachedImpulse;
        return true;
    }

    try {
        mSettings = ReadSettings(type);
    } catch (...) {
        mCacheKey.clear();
        mImpulse.clear();
        ForgetSettings();
        throw;
    }
    const double dt = Context().sampleInterval;
    const std::string dumpPath = mSettings.dump;
    const std::string key = CacheKey(type, dt);
    // An empty key marks a response that cannot be cached. Without the first test it would match
    // an empty mCacheKey.
    if (!key.empty() && key == mCacheKey) {
        if (mImpulse.size() != mCachedImpulse.size())
            mImpulse = mCachedImpulse;
        // Same response: the dump is due only under a new name.
        if (!dumpPath.empty() && dumpPath != mDumpPath) {
            // The response array is not kept between calls, so it is built again for the dump
            // alone; the impulse response stays as it is.
            std::vector<double> response;
            if (BuildResponse(response) && !response.empty())
                DumpIfChanged(response, dumpPath);
        }
        KeepSettings();
        return true;
    }

    // Emptied before the build because the builders may throw, and the next Setup must then start
    // afresh.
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
    // May be empty for a table whose file gave no modification time; the next Setup then builds
    // again.
    mCacheKey = key;
    mCachedImpulse = mImpulse;
    mFileStamp = type == DATA_FILE ? FileStamp(ResolveTablePath()) : std::string();
    KeepSettings();
    return true;
}

bool TCTLE::Reset()
{
    // Only the working copy goes. The cached one and its key stay, so the next Setup restores the
    // taps without a build.
    mImpulse.clear();
    return true;
}

}  // namespace ORV

/*
 * Solves feed-forward equaliser taps from a channel pulse table and spreads them one bit apart
 * into an impulse response. Setup drives the work: Optimise reads the settings and the table,
 * samples the pulse at the bit time and solves mTaps, and gSpacedTaps then fills mImpulse. The
 * solved taps are kept with the settings and the file stamp they came from, so repeated calls skip
 * the solving. Refusals are thrown as text.
 */
#include "stages/ffeopt/TFFEOpt.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/DataTable.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "stages/ffe/TFFE.h"
#include "stages/ffeopt/TapSolver.h"

namespace ORV {

ORV_REGISTER_STAGE(TFFEOpt, "FFEOPT");

namespace {
// Wording only: the limits are enforced through MAX_FFEOPT_TAPS, gRequireTapSpacing and
// RequireImpulseFits, and this text must follow them.
const char* const kCountRange =
    "0 to 255, with the other count at most 256 taps together; the taps' bits within 1048576 "
    "samples, at a ratio of samples per bit that is no whole number at least 4";
}  // namespace

// Rows are looked up by the KEY_ constants, so their order must match.
const TStageKey TFFEOpt::kKeys[TFFEOpt::KEY_COUNT] = {
    {"AMI_FFEO_CHAN", "Channel pulse response file", SETTING_FILE, 0.0, 0.0,
     "the taps are solved from a channel pulse table", nullptr, 0, nullptr,
     "a channel pulse table (at most 64 MiB, 1048576 lines, 4194304 cells)"},
    {"AMI_FFEO_NPRE", "Number of pre-cursor taps", SETTING_INTEGER, 0.0,
     double(MAX_FFEOPT_TAPS - 1), nullptr, nullptr, 0, nullptr, kCountRange},
    {"AMI_FFEO_NPOS", "Number of post-cursor taps", SETTING_INTEGER, 0.0,
     double(MAX_FFEOPT_TAPS - 1), nullptr, nullptr, 0, nullptr, kCountRange},
    {"AMI_FFEO_NORM", "Normalize to have unit sum", SETTING_TEXT, 0.0, 0.0, nullptr, nullptr, 0,
     "", "without effect", ""},
    {"AMI_FFEO_FILE", "File to record the optimized result", SETTING_OUTPUT, 0.0, 0.0, nullptr,
     nullptr, 0, "",
     "the result file; with it the taps, written and applied, are scaled to a unit sum of "
     "magnitudes",
     "none written"},
};
const TStageKeyRule TFFEOpt::kKeyRule{LastItem};

TFFEOpt::~TFFEOpt() = default;

TFFEOpt::TSettings TFFEOpt::ReadSettings() const
{
    // The tap counts are checked against their bounds before anything is read or made.
    TSettings set;
    set.npre = int(CheckedSetting(KEY_NPRE, kKeys[KEY_NPRE]));
    set.npos = int(CheckedSetting(KEY_NPOS, kKeys[KEY_NPOS]));
    // Each count can pass alone and still be too many together: 200 and 100 give 301 taps with the
    // main one.
    if (set.npre + set.npos + 1 > MAX_FFEOPT_TAPS)
        throw gFormat("FFEOPT: AMI_FFEO_NPRE %d and AMI_FFEO_NPOS %d give %d taps; at most %d",
                      set.npre, set.npos, set.npre + set.npos + 1, MAX_FFEOPT_TAPS);
    gRequireTapSpacing(*this);
    RequireImpulseFits(set.npre + set.npos + 1, "its impulse response");
    set.channel = FileSetting(KEY_CHAN, kKeys[KEY_CHAN]);
    set.resultFile = Value(KEY_FILE);
    return set;
}

bool TFFEOpt::Optimise()
{
    mSettings = ReadSettings();
    const int npre = mSettings.npre, npos = mSettings.npos;
    mTapCount = npre + npos + 1;
    mTaps.assign(size_t(mTapCount), 0.0);

    const std::string& path = mSettings.channel;
    TTable table;
    std::vector<std::size_t> lines;
    if (!ReadTable(KEY_CHAN, path, table, &lines))
        throw SettingText(KEY_CHAN) + " could not be read as a table";
    std::string reason;
    TPulseTable pulse;
    std::vector<double> cursors;
    int peak = 0;
    std::vector<double> taps;
    if (!gReadPulseTable(table, lines, pulse, reason))
        throw "FFEOPT: AMI_FFEO_CHAN " + path + (reason.rfind("line ", 0) == 0 ? ", " : ": ") +
            reason;
    // The order matters: gSolveTaps works on the cursors and peak that gSamplePulse fills, and is
    // skipped when sampling fails.
    if (!gSamplePulse(pulse, Context().bitTime, cursors, peak, reason) ||
        !gSolveTaps(cursors, peak, npre, npos, taps, reason))
        throw "FFEOPT: AMI_FFEO_CHAN " + path + ": " + reason;
    mTaps = taps;

    // WriteResult also rescales mTaps, so it must run before Setup builds the impulse from them.
    if (!mSettings.resultFile.empty())
        WriteResult(mSettings.resultFile, npre);
    return true;
}

bool TFFEOpt::WriteResult(const std::string& path, int npre)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        return false;
    // The sum is complete before any tap is divided, because the loop below overwrites them. Taps
    // -0.25, 1, -0.75 sum to 2 and become -0.125, 0.5, -0.375.
    double sum = 0.0;
    for (double w : mTaps)
        sum += std::fabs(w);
    out << "**** Calculated optimized weights:\n";
    for (int i = 0; i < mTapCount; ++i) {
        // All-zero taps are left as they are instead of being divided by zero.
        if (sum > 0.0)
            mTaps[i] /= sum;
        const char* label = i < npre ? "PreTap  " : (i == npre ? "Signal  " : "PostTap ");
        out << gFormat("[%d] %s = %g\n", i, label, mTaps[i]);
    }
    return bool(out);
}

bool TFFEOpt::Setup()
{
    // Setup runs before every block of a stateless chain: the taps are solved again only when a
    // setting or the pulse file changed.
    const std::string stamp = FileStamp(Value(KEY_CHAN));
    if (mSolved && SameSettings() && stamp == mChannelStamp) {
        // Reset empties the impulse but keeps the taps, so it is rebuilt here without solving.
        if (mImpulse.empty())
            mImpulse = gSpacedTaps(mTaps, mSamplesPerBit);
        return true;
    }
    // Cleared first because Optimise overwrites mTaps before it can throw; otherwise a return to
    // the last kept settings could reuse unfinished taps.
    mSolved = false;
    if (!Optimise())
        return false;
    mSamplesPerBit = Context().samplesPerBitRatio;
    mImpulse = gSpacedTaps(mTaps, mSamplesPerBit);
    // The stamp was taken before the file was read, so a change made during the solve shows up at
    // the next call.
    mChannelStamp = stamp;
    mSolved = true;
    KeepSettings();
    return true;
}

bool TFFEOpt::Reset()
{
    mImpulse.clear();
    return true;
}

}  // namespace ORV

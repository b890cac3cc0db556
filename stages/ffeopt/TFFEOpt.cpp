#include "stages/ffeopt/TFFEOpt.h"

#include <cmath>
#include <cstdint>
#include <fstream>

#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "foundation/DataTable.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/os/OsFile.h"
#include "stages/ffe/TFFE.h"
#include "stages/ffeopt/TapSolver.h"

namespace ORV {

ORV_REGISTER_STAGE(TFFEOpt, "FFEOPT");

const TStageKey TFFEOpt::kKeys[TFFEOpt::KEY_COUNT] = {
    {"AMI_FFEO_CHAN", "Channel pulse response file"},
    {"AMI_FFEO_NPRE", "Number of pre-cursor taps"},
    {"AMI_FFEO_NPOS", "Number of post-cursor taps"},
    {"AMI_FFEO_NORM", "Normalize to have unit sum"},
    {"AMI_FFEO_FILE", "File to record the optimized result"},
};
const TStageKeyRule TFFEOpt::kKeyRule{LastItem};

TFFEOpt::~TFFEOpt() = default;

bool TFFEOpt::Optimise()
{
    // The tap counts are checked against their bounds before anything is read or made.
    const int npre = IntegerSetting(KEY_NPRE, 0, MAX_FFEOPT_TAPS - 1);
    const int npos = IntegerSetting(KEY_NPOS, 0, MAX_FFEOPT_TAPS - 1);
    if (npre + npos + 1 > MAX_FFEOPT_TAPS)
        throw gFormat("FFEOPT: AMI_FFEO_NPRE %d and AMI_FFEO_NPOS %d give %d taps; at most %d",
                      npre, npos, npre + npos + 1, MAX_FFEOPT_TAPS);
    gRequireTapSpacing(*this);
    RequireImpulseFits(npre + npos + 1, "its impulse response");
    mTapCount = npre + npos + 1;
    mTaps.assign(size_t(mTapCount), 0.0);

    const std::string& path = Value(KEY_CHAN);
    if (IsBlank(KEY_CHAN))
        throw std::string("FFEOPT: AMI_FFEO_CHAN is absent: the taps are solved from a channel "
                          "pulse table");
    if (!os::IsNonDirectory(path) || !gFileExists(path))
        throw SettingText(KEY_CHAN) + " names no file that can be read";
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
    if (!gSamplePulse(pulse, BitTime(), cursors, peak, reason) ||
        !gSolveTaps(cursors, peak, npre, npos, taps, reason))
        throw "FFEOPT: AMI_FFEO_CHAN " + path + ": " + reason;
    mTaps = taps;

    const std::string& resultPath = Value(KEY_FILE);
    if (!resultPath.empty())
        WriteResult(resultPath, npre);
    return true;
}

bool TFFEOpt::WriteResult(const std::string& path, int npre)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        return false;
    double sum = 0.0;
    for (double w : mTaps)
        sum += std::fabs(w);
    out << "**** Calculated optimized weights:\n";
    for (int i = 0; i < mTapCount; ++i) {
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
        if (mImpulse.empty())
            mImpulse = gSpacedTaps(mTaps, mSamplesPerBit);
        return true;
    }
    mSolved = false;
    if (!Optimise())
        return false;
    mSamplesPerBit = SamplesPerBit();
    mImpulse = gSpacedTaps(mTaps, mSamplesPerBit);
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

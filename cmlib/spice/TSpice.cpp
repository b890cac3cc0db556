#include "cmlib/spice/TSpice.h"

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "cmlib/runner/RunSpiceDeck.h"
#include "cmlib/runner/cmEmbeddedSpice.h"
#include "cmlib/runner/cmSpiceStream.h"
#include "cmlib/spice/SpiceBlockRun.h"
#include "cmlib/spice/SpiceDeck.h"
#include "cmlib/spice/SpiceReadBack.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace ORV {

ORV_REGISTER_STAGE(TSpice, "SPICE");

namespace {

TLogger& logger() { return TLogger::Instance(); }

} // namespace

bool TSpice::Setup()
{
    const std::string fault = gSpiceSettingsFault(*this, mSettings.paramText);
    if (!fault.empty())
        throw StageName() + ": " + fault;
    if (IsBlank(SPC_CKT_FILE))
        throw StageName() + ": SPC_CKT_FILE is absent: it names the file of the sub-circuit";
    if (!gIsReadableFile(Value(SPC_CKT_FILE)))
        throw SettingText(SPC_CKT_FILE) + " names no file that can be read";
    // The history is kept as samples: at most kMaxHistory of them.
    if (!IsBlank(SPC_HIST_WIN))
        NumberSetting(SPC_HIST_WIN, 0.0, double(kMaxHistory) * SampleInterval(),
                      gFormat("seconds: at most %d samples of MDL_SAMP_INT", kMaxHistory));
    return true;
}

bool TSpice::Reset()
{
    {
        const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
        mStream.reset();
    }
    mPerBlockSettings.clear();
    mHistory.Clear();
    return true;
}

TSpice::~TSpice()
{
    // The run ends before the files go.
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    mStream.reset();
}

bool TSpice::DefineKeys(TAMIParam& tree)
{
    DefineTableKeys(tree);
    gReadSpiceSettings(*this, mSettings);
    return true;
}

bool TSpice::BuildDeck(const double* x, int n, double dt, std::vector<std::string>& lines,
                       std::string& error, bool external) const
{
    lines.clear();
    error = gSpiceSettingsFault(*this, mSettings.paramText);
    if (!error.empty())
        return false;
    const TSpiceDeckCircuit circuit{Value(SPC_CKT_FILE), Value(SPC_SUB_NAME), mSettings.paramText};
    return gSpiceDeck(circuit, x, n, dt, external, lines, error);
}

bool TSpice::GenSpice(const double* samples, int count, std::string& deckPath, bool external)
{
    deckPath.clear();
    std::vector<std::string> lines;
    std::string error;
    double dt = 0.0;
    try {
        dt = SampleInterval();
    } catch (...) {
        dt = 0.0;
    }
    if (!BuildDeck(samples, count, dt, lines, error, external)) {
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        return false;
    }
    return mFiles.WriteDeck(lines, deckPath);
}

std::vector<std::string> TSpice::RunSettings(double dt) const
{
    std::vector<std::string> key;
    for (int i = 0; i < KEY_COUNT; ++i)
        key.push_back(Value(i));
    key.push_back(gFormat("%.17g", dt));
    return key;
}

int TSpice::HistoryLength(double dt) const
{
    double window = 0.0;
    const std::string& text = Value(SPC_HIST_WIN);
    try {
        if (text.empty())
            window = kDefaultHistoryBits * BitTime();
        else if (!gReadSettingNumber(text, window))
            window = 0.0;
    } catch (...) {
        window = 0.0;
    }
    if (!(window > 0.0) || !std::isfinite(window))
        return 0;
    // Whole samples covering the window (a ratio a rounding step above an integer is that one).
    return int(std::min(std::ceil(window / dt - 1e-9), double(kMaxHistory)));
}

bool TSpice::ProcessEmbedded(double* x, int n, double dt)
{
    // The run in progress and the simulator's current circuit stay this stage's for the block.
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    const std::vector<std::string> settings = RunSettings(dt);
    if (mStream && settings != mRunSettings)
        mStream.reset();
    if (!mStream && settings == mPerBlockSettings)
        return ProcessPerBlock(x, n, dt);
    if (mStream && mStream->Live(n)) {
        std::vector<double> out(size_t(n), 0.0);
        std::string error;
        logger().Log(TLogger::INFO, MessageText(3), "GenSpice", "OK");
        bool ok = mStream->Advance(x, n, out.data(), error);
        logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
        if (!ok)
            logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        else
            std::copy(out.begin(), out.end(), x);
        logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
        return ok;
    }

    // A new run: from rest after Init or Reset, else primed with the input history (the run
    // before was ended by another circuit, a change of the settings or its length).
    mStream.reset();
    const std::vector<double> input = mHistory.FollowedBy(x, n);
    const size_t skip = mHistory.Size();
    std::vector<std::string> lines;
    std::string deck, error;
    bool ok = GenSpice(input.data(), int(input.size()), deck, true);
    logger().Log(TLogger::INFO, MessageText(3), "GenSpice", ok ? "OK" : "Failed");
    if (ok) {
        logger().Log(TLogger::INFO, MessageText(17), deck.c_str());
        ok = cmPrepareDeck(deck, lines, error);
        if (ok && cmCountAnalyses(lines) > 1) {
            // The sub-circuit brings analyses of its own (a device that works at the end of
            // each run): one deck per block, as a simulator program runs it.
            mPerBlockSettings = settings;
            return ProcessPerBlock(x, n, dt);
        }
        std::unique_ptr<cmSpiceStream> stream(new cmSpiceStream);
        std::vector<double> out(input.size(), 0.0);
        ok = ok && stream->Begin(lines, dt, mFiles.ResultPath(), error) &&
             stream->Advance(input.data(), int(input.size()), out.data(), error);
        mFiles.ResultWritten();
        if (ok) {
            std::copy(out.begin() + std::ptrdiff_t(skip), out.end(), x);
            mStream = std::move(stream);
            mRunSettings = settings;
        } else {
            logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        }
        logger().Log(TLogger::INFO, MessageText(18), deck.c_str());
    }
    logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
    logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
    return ok;
}

TSpiceDeckWriter TSpice::DeckWriter()
{
    return [this](const std::vector<double>& input, bool external, std::string& deckPath) {
        return GenSpice(input.data(), int(input.size()), deckPath, external);
    };
}

bool TSpice::ProcessPerBlock(double* x, int n, double dt)
{
    return gRunSpiceBlock(x, n, dt, mSettings, mHistory, DeckWriter(), mFiles);
}

bool TSpice::Process(double* samples, int count, double* clockTimes)
{
    (void)clockTimes;
    double dt = 0.0;
    try {
        dt = SampleInterval();
    } catch (...) {
        dt = 0.0;
    }
    if (!samples || count <= 0 || !(dt > 0.0) || !std::isfinite(dt)) {
        logger().Log(TLogger::INFO, MessageText(3), "GenSpice", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "Simulate", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", "Failed");
        return false;
    }
    const std::vector<double> input(samples, samples + count);
    const bool ok = mSettings.simulator.empty() ? ProcessEmbedded(samples, count, dt)
                                                : ProcessPerBlock(samples, count, dt);
    mHistory.Keep(input.data(), count, size_t(HistoryLength(dt)));
    return ok;
}

} // namespace ORV

#include "cmlib/spice/TSpiceEmbeddedRun.h"

#include "ami/msg/MessageText.h"
#include "cmlib/runner/RunSpiceDeck.h"
#include "cmlib/runner/cmEmbeddedSpice.h"
#include "cmlib/runner/cmSpiceStream.h"
#include "cmlib/spice/SpiceBlockRun.h"
#include "cmlib/spice/TSpiceFiles.h"
#include "cmlib/spice/TSpiceHistory.h"
#include "foundation/TLogger.h"

#include <algorithm>
#include <mutex>

namespace ORV {

namespace {

TLogger& logger() { return TLogger::Instance(); }

} // namespace

TSpiceEmbeddedRun::TSpiceEmbeddedRun() = default;

TSpiceEmbeddedRun::~TSpiceEmbeddedRun()
{
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    mStream.reset();
}

void TSpiceEmbeddedRun::Reset()
{
    {
        const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
        mStream.reset();
    }
    mPerBlockSettings.clear();
}

bool TSpiceEmbeddedRun::Block(double* x, int n, double dt, const std::vector<std::string>& settings,
                              const TSpiceRunParts& parts)
{
    // The run in progress and the simulator's current circuit stay this stage's for the block.
    const std::lock_guard<std::recursive_mutex> lock(cmSimulatorLock());
    if (mStream && settings != mRunSettings)
        mStream.reset();
    if (!mStream && settings == mPerBlockSettings)
        return gRunSpiceBlock(x, n, dt, parts);
    if (mStream && mStream->Live(n))
        return GoOn(x, n);
    return Begin(x, n, dt, settings, parts);
}

bool TSpiceEmbeddedRun::GoOn(double* x, int n)
{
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

bool TSpiceEmbeddedRun::Begin(double* x, int n, double dt, const std::vector<std::string>& settings,
                              const TSpiceRunParts& parts)
{
    // A new run: from rest after Init or Reset, else primed with the input history (the run
    // before was ended by another circuit, a change of the settings or its length).
    mStream.reset();
    const std::vector<double> input = parts.history.FollowedBy(x, n);
    const size_t skip = parts.history.Size();
    std::vector<std::string> lines;
    std::string deck, error;
    bool ok = parts.writeDeck(input, true, deck);
    logger().Log(TLogger::INFO, MessageText(3), "GenSpice", ok ? "OK" : "Failed");
    if (ok) {
        logger().Log(TLogger::INFO, MessageText(17), deck.c_str());
        ok = cmPrepareDeck(deck, lines, error);
        if (ok && cmCountAnalyses(lines) > 1) {
            // The sub-circuit brings analyses of its own (a device that works at the end of
            // each run): one deck per block, as a simulator program runs it.
            mPerBlockSettings = settings;
            return gRunSpiceBlock(x, n, dt, parts);
        }
        std::unique_ptr<cmSpiceStream> stream(new cmSpiceStream);
        std::vector<double> out(input.size(), 0.0);
        ok = ok && stream->Begin(lines, dt, parts.files.ResultPath(), error) &&
             stream->Advance(input.data(), int(input.size()), out.data(), error);
        parts.files.ResultWritten();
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

} // namespace ORV

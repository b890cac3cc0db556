/*
 * Puts one block through a single simulator run and writes the output back over it. gRunSpiceBlock
 * chains deck, simulation and read-back; after a failed step the later ones do not run, though
 * their status is still logged as failed. The simulation step judges a run by its result file as
 * well as by its return value.
 */
#include "cmlib/spice/SpiceBlockRun.h"

#include "ami/msg/MessageText.h"
#include "cmlib/runner/RunSpiceDeck.h"
#include "cmlib/spice/SpiceReadBack.h"
#include "cmlib/spice/SpiceSettings.h"
#include "cmlib/spice/TSpiceFiles.h"
#include "cmlib/spice/TSpiceHistory.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/TLogger.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ORV {

namespace {

TLogger& logger() { return TLogger::Instance(); }

} // namespace

bool gSimulateSpiceDeck(const TSpiceSettings& settings, const std::string& deckPath,
                        TSpiceFiles& files)
{
    const std::string resultPath = files.ResultPath();
    // Never read an older result.
    std::remove(resultPath.c_str());
    logger().Log(TLogger::INFO, MessageText(17), deckPath.c_str());
    std::string error;
    bool ok = RunSpiceDeck(settings.simulator, deckPath, resultPath, settings.hspice, error);
    // Called before the outcome is checked, so it also follows a failed run.
    files.ResultWritten();
    // With the older result removed beforehand, a missing file shows that the run wrote none, so a
    // reported success becomes a failure.
    if (ok && !gIsReadableFile(resultPath)) {
        ok = false;
        error = "no result file " + resultPath;
    }
    if (!ok)
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
    logger().Log(TLogger::INFO, MessageText(18), deckPath.c_str());
    return ok;
}

bool gRunSpiceBlock(double* x, int n, double dt, const TSpiceRunParts& parts)
{
    TSpiceFiles& files = parts.files;
    // Kept files (ORVANE_SPICEAMI_KEEPSPC) of stages in other threads may have the same names.
    const TFileNameLock named(std::vector<std::string>{files.DeckPath(), files.ResultPath()});
    // One buffer is both the deck's input and the target of the read-back, so x stays as it was
    // until every step has succeeded.
    std::vector<double> input = parts.history.FollowedBy(x, n);
    const size_t skip = parts.history.Size();
    std::string deck;
    bool ok = parts.writeDeck(input, false, deck);
    logger().Log(TLogger::INFO, MessageText(3), "GenSpice", ok ? "OK" : "Failed");
    ok = ok && gSimulateSpiceDeck(parts.settings, deck, files);
    logger().Log(TLogger::INFO, MessageText(3), "Simulate", ok ? "OK" : "Failed");
    ok = ok && gReadSpiceResult(files.ResultPath(), parts.settings.hspice, dt, input.data(),
                                int(input.size()));
    logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", ok ? "OK" : "Failed");
    // With 100 history samples and a block of 20, samples 100 to 119 go to x.
    if (ok)
        std::copy(input.begin() + std::ptrdiff_t(skip), input.end(), x);
    return ok;
}

} // namespace ORV

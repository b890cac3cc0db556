/*
 * Runs the SPICE stage: checks its settings, writes its decks and sends each block through the
 * embedded run or a simulator program. DefineKeys reads the settings, Setup refreshes and checks
 * them, and Process then does the work block by block. Both ways of running get the same parts:
 * the settings, the input history, a deck writer that calls GenSpice, and the files. The history
 * grows after each block, so a run that has to start anew can be primed with what came before.
 */
#include "cmlib/spice/TSpice.h"

#include "ami/model/TStageRegistry.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "cmlib/spice/SpiceBlockRun.h"
#include "cmlib/spice/SpiceDeck.h"
#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/TLogger.h"

#include <algorithm>
#include <cmath>

namespace ORV {

ORV_REGISTER_STAGE(TSpice, "SPICE");

namespace {

TLogger& logger() { return TLogger::Instance(); }

} // namespace

bool TSpice::Setup()
{
    // Texts set since the settings were read (a preset row's) reach the deck and the run.
    if (EntryTexts() != mReadTexts)
        ReadSettings();
    // The check needs paramText to match the present entries, hence the refresh above. A fault
    // leaves as a thrown string, not as a false return.
    const std::string fault = gSpiceSettingsFault(*this, mSettings.paramText);
    if (!fault.empty())
        throw StageName() + ": " + fault;
    FileSetting(SPC_CKT_FILE, kKeys[SPC_CKT_FILE]);
    // The history is kept as samples: at most kMaxHistory of them.
    if (!IsBlank(SPC_HIST_WIN))
        CheckedSetting(SPC_HIST_WIN, kKeys[SPC_HIST_WIN], 0.0,
                       double(kMaxHistory) * Context().sampleInterval,
                       gFormat("seconds: at most %d samples of MDL_SAMP_INT", kMaxHistory));
    return true;
}

std::vector<std::string> TSpice::EntryTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < KEY_COUNT; ++i)
        texts.push_back(Value(i));
    return texts;
}

void TSpice::ReadSettings()
{
    // Filled from fresh defaults, since gReadSpiceSettings skips absent texts and would leave
    // their old values standing. Assigning to mSettings keeps the object that mFiles refers to.
    TSpiceSettings settings;
    gReadSpiceSettings(*this, settings);
    mSettings = settings;
    mReadTexts = EntryTexts();
}

bool TSpice::Reset()
{
    // Run and history must go together: a history left behind would prime the next run with old
    // input instead of letting it start from rest.
    mRun.Reset();
    mHistory.Clear();
    return true;
}

bool TSpice::DefineKeys(TAMIParam& tree)
{
    // The keys must be defined before ReadSettings asks for their texts.
    DefineTableKeys(tree);
    ReadSettings();
    return true;
}

bool TSpice::BuildDeck(const double* x, int n, double dt, std::vector<std::string>& lines,
                       std::string& error, bool external) const
{
    lines.clear();
    // Checked here as well as in Setup, because GenSpice and BuildDeck are public and can be
    // called without it.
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
    if (!BuildDeck(samples, count, Context().sampleInterval, lines, error, external)) {
        logger().Log(TLogger::ERROR, "SPICE stage: %s", error.c_str());
        return false;
    }
    return mFiles.WriteDeck(lines, deckPath);
}

std::vector<std::string> TSpice::RunSettings(double dt) const
{
    std::vector<std::string> key = EntryTexts();
    // 17 significant digits tell any two doubles apart, so the slightest change of dt ends the
    // embedded run.
    key.push_back(gFormat("%.17g", dt));
    return key;
}

int TSpice::HistoryLength(double dt) const
{
    double window = 0.0;
    const std::string& text = Value(SPC_HIST_WIN);
    if (text.empty())
        window = kDefaultHistoryBits * Context().bitTime;
    else if (!gReadSettingNumber(text, window))
        window = 0.0;
    // The negated comparison also catches NaN. Process has already made sure that dt is positive.
    if (!(window > 0.0) || !std::isfinite(window))
        return 0;
    // Whole samples covering the window (a ratio a rounding step above an integer is that one).
    return int(std::min(std::ceil(window / dt - 1e-9), double(kMaxHistory)));
}

bool TSpice::Process(double* samples, int count, double* clockTimes)
{
    (void)clockTimes;
    const double dt = Context().sampleInterval;
    if (!samples || count <= 0 || !(dt > 0.0) || !std::isfinite(dt)) {
        logger().Log(TLogger::INFO, MessageText(3), "GenSpice", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "Simulate", "Failed");
        logger().Log(TLogger::INFO, MessageText(3), "ReadWvfm", "Failed");
        return false;
    }
    // The run overwrites samples with its output, while the history needs the input.
    const std::vector<double> input(samples, samples + count);
    const TSpiceDeckWriter writeDeck = [this](const std::vector<double>& in, bool external,
                                              std::string& deckPath) {
        return GenSpice(in.data(), int(in.size()), deckPath, external);
    };
    const TSpiceRunParts parts{mSettings, mHistory, writeDeck, mFiles};
    const bool ok = mSettings.simulator.empty()
                        ? mRun.Block(samples, count, dt, RunSettings(dt), parts)
                        : gRunSpiceBlock(samples, count, dt, parts);
    // Kept only after the run, which puts the history ahead of the block: earlier, the block would
    // be simulated twice. A failed block's input is kept too.
    mHistory.Keep(input.data(), count, size_t(HistoryLength(dt)));
    return ok;
}

} // namespace ORV

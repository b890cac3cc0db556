/*
 * Checks the settings of a clock recovery loop and hands them over in two steps. Setup sizes the
 * loop's histories and keeps the update settings in mRead; LoadUpdateSettings passes them to the
 * loop, so a new step or tolerance takes effect only from that call. When no Setup came before,
 * LoadUpdateSettings reads them itself.
 */
#include "stages/cdr/TCDR.h"

#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

// DELTA and ALPHA carry 0 to 0 here because their upper bounds depend on the bit time and on LOCK;
// ReadSettings passes the real ones.
const TStageKey TCDR::kKeys[TCDR::ENTRY_COUNT] = {
    {"CDR_PARM_DELTA", "The phase detector correction step (ps)", SETTING_NUMBER, 0.0, 0.0,
     nullptr, nullptr, 0, nullptr,
     "0 (a clock fixed at the bit time) to 1/8 of the bit time, ps (12.5 at 10 Gb/s): the phase "
     "step"},
    {"CDR_PARM_ALPHA", "The scalar for correction step", SETTING_NUMBER, 0.0, 0.0, nullptr,
     nullptr, 0, nullptr,
     "0 to `CDR_PARM_LOCK` / 8: the frequency path's gain ALPHA / LOCK of the step at most 1/8 of "
     "the phase path's (above it the loop slips bits on long runs of one bit)"},
    {"CDR_PARM_LOCK", "Number of unit intervals to use for determine lock", SETTING_INTEGER, 1.0,
     double(TCDR::MAX_HISTORY), nullptr, nullptr, 0, nullptr, "1 to 65536"},
    {"CDR_PARM_LOCTOL", "Lock tolerance, relative to 'delta_t'.", SETTING_NUMBER, 0.0,
     TCDR::MAX_LOCK_TOLERANCE,
     "relative to the correction step: from 1 up every correction history but a one-sided one "
     "passes",
     nullptr, 0, nullptr, "0 (never in lock) to 100, relative to the step"},
    {"CDR_PARM_LOCLEN", "Length of lock sustain vector used to provide histerysis.",
     SETTING_INTEGER, 0.0, double(TCDR::MAX_HISTORY), nullptr, nullptr, 0, nullptr, "0 to 65536"},
};

TCDR::TCDR() : TSubStage("CDR", ENTRY_COUNT, nullptr) {}

TCDR::TCDR(TAMIParam& tree, TAMIModel* owner) : TSubStage("CDR", ENTRY_COUNT, owner)
{
    DefineKeys(tree);
}

TCDR::~TCDR() = default;

// The new object starts with an empty loop: histories, lock state and settings already read are
// not carried over.
TSubStage* TCDR::Clone(TAMIParam& tree, TAMIModel* owner)
{
    return new TCDR(tree, owner);
}

bool TCDR::DefineKeys(TAMIParam& tree)
{
    DefineKeysKeeping(tree, kKeys, ENTRY_COUNT);
    return true;
}

TCDR::TSettings TCDR::ReadSettings() const
{
    // The history lengths are checked against their bounds before the histories are made; the
    // step's bound takes the bit time, the frequency path's the lock length.
    TSettings set;
    set.lock = int(CheckedSetting(ENTRY_LOCK, kKeys[ENTRY_LOCK]));
    set.update.loclen = int(CheckedSetting(ENTRY_LOCLEN, kKeys[ENTRY_LOCLEN]));
    const double bitTime = Context().bitTime;
    // At a bit time of 1e-10 s the bound is 0.125 x 1e-10 x 1e12 = 12.5 ps.
    set.update.delta =
        CheckedSetting(ENTRY_DELTA, kKeys[ENTRY_DELTA], 0.0, TCDRLoop::MAX_STEP_UI * bitTime * 1e12,
                       gFormat("ps: a phase step of at most 1/8 of the bit time of %g s", bitTime));
    // Needs set.lock already read: a LOCK of 64 allows ALPHA up to 8.
    set.update.alpha = CheckedSetting(
        ENTRY_ALPHA, kKeys[ENTRY_ALPHA], 0.0, TCDRLoop::MAX_ALPHA_PER_LOCK * set.lock,
        gFormat("CDR_PARM_LOCK %d / 8: the frequency path's gain ALPHA / LOCK of the step at most "
                "1/8 of the phase path's; above it the loop slips bits",
                set.lock));
    set.update.loctol = CheckedSetting(ENTRY_LOCTOL, kKeys[ENTRY_LOCTOL]);
    set.bitTime = bitTime;
    return set;
}

bool TCDR::Setup()
{
    // Cleared first: if ReadSettings throws, the next LoadUpdateSettings reads again instead of
    // using values from an earlier Setup.
    mHaveRead = false;
    const TSettings set = ReadSettings();
    const bool ok = mLoop.Setup(set.lock, set.update.loclen, set.bitTime);
    mRead = set.update;
    mReadFailed = false;
    mHaveRead = true;
    return ok;
}

bool TCDR::Reset()
{
    // The loop keeps its histories, period and lock state.
    mImpulse.clear();
    return true;
}

void TCDR::ReadUpdateSettings()
{
    mReadFailed = false;
    try {
        mRead.delta = NumberSetting(ENTRY_DELTA);
        mRead.alpha = NumberSetting(ENTRY_ALPHA);
        mRead.loctol = NumberSetting(ENTRY_LOCTOL);
        mRead.loclen = IntegerSetting(ENTRY_LOCLEN, 0, MAX_HISTORY);
    } catch (const std::string& text) {
        // Settings read before the failing one have already changed mRead, so it must not reach
        // the loop while this flag is set.
        mReadFailed = true;
        mFailedText = text;
    }
    mHaveRead = true;
}

void TCDR::LoadUpdateSettings()
{
    if (!mHaveRead)
        ReadUpdateSettings();
    // Thrown again on each call until a new read succeeds, since mHaveRead stays true after a
    // failure.
    if (mReadFailed)
        throw mFailedText;
    mLoop.SetUpdateSettings(mRead);
}

}  // namespace ORV

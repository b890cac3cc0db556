#include "stages/cdr/TCDR.h"

#include "ami/param/TAMIParam.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

const TStageKey kKeys[TCDR::ENTRY_COUNT] = {
    {"CDR_PARM_DELTA", "The phase detector correction step (ps)"},
    {"CDR_PARM_ALPHA", "The scalar for correction step"},
    {"CDR_PARM_LOCK", "Number of unit intervals to use for determine lock"},
    {"CDR_PARM_LOCTOL", "Lock tolerance, relative to 'delta_t'."},
    {"CDR_PARM_LOCLEN", "Length of lock sustain vector used to provide histerysis."},
};

}  // namespace

TCDR::TCDR() : TSubStage("CDR", ENTRY_COUNT, nullptr) {}

TCDR::TCDR(TAMIParam& tree, TAMIModel* owner) : TSubStage("CDR", ENTRY_COUNT, owner)
{
    DefineKeys(tree);
}

TCDR::~TCDR() = default;

TSubStage* TCDR::Clone(TAMIParam& tree, TAMIModel* owner)
{
    return new TCDR(tree, owner);
}

bool TCDR::DefineKeys(TAMIParam& tree)
{
    DefineKeysKeeping(tree, kKeys, ENTRY_COUNT);
    return true;
}

bool TCDR::Setup()
{
    mHaveRead = false;
    // The history lengths are checked against their bounds before the histories are made.
    const int lock = IntegerSetting(ENTRY_LOCK, 1, MAX_HISTORY);
    const int loclen = IntegerSetting(ENTRY_LOCLEN, 0, MAX_HISTORY);
    const double bitTime = BitTime();
    NumberSetting(ENTRY_DELTA, 0.0, TCDRLoop::MAX_STEP_UI * bitTime * 1e12,
                  gFormat("ps: a phase step of at most 1/8 of the bit time of %g s", bitTime));
    NumberSetting(ENTRY_ALPHA, 0.0, TCDRLoop::MAX_ALPHA_PER_LOCK * lock,
                  gFormat("CDR_PARM_LOCK %d / 8: the frequency path's gain ALPHA / LOCK of the "
                          "step at most 1/8 of the phase path's; above it the loop slips bits",
                          lock));
    NumberSetting(ENTRY_LOCTOL, 0.0, MAX_LOCK_TOLERANCE,
                  "relative to the correction step: from 1 up every correction history but a "
                  "one-sided one passes");
    const bool ok = mLoop.Setup(lock, loclen, bitTime);
    ReadUpdateSettings();
    return ok;
}

bool TCDR::Reset()
{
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
        mReadFailed = true;
        mFailedText = text;
    }
    mHaveRead = true;
}

void TCDR::LoadUpdateSettings()
{
    if (!mHaveRead)
        ReadUpdateSettings();
    if (mReadFailed)
        throw mFailedText;
    mLoop.SetUpdateSettings(mRead);
}

}  // namespace ORV

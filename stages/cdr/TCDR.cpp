#include "stages/cdr/TCDR.h"

#include "ami/param/TAMIParam.h"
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
    // A setting given as no number is refused here; an absent one fails at the first update.
    for (int entry : {int(ENTRY_DELTA), int(ENTRY_ALPHA), int(ENTRY_LOCTOL)})
        if (!Value(entry).empty())
            NumberSetting(entry);
    const bool ok = mLoop.Setup(lock, loclen, BitTime());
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

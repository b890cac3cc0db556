/*
 * Fills the fake stages' settings from a parameter tree, turns the tap text into an impulse
 * response and registers both stages.
 */
#include "ami/FakeStages.h"

#include "ami/model/TStageRegistry.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace orvtest {

bool TFakeLinear::DefineKeys(ORV::TAMIParam& tree)
{
    DefineEntry(0, "XLIN_TAPS", "taps separated by blanks");
    DefineEntry(1, "XLIN_NOTE", "a free text");
    for (int i = 0; i < 2; ++i) {
        std::string value;
        // An entry the tree lacks is not set here.
        if (tree.FindText(Name(i), value))
            SetValueAt(i, value);
    }
    return true;
}

bool TFakeLinear::Setup()
{
    ++setups;
    std::vector<std::string> items;
    // Commas count as blanks, so "1,0.5 0.25" gives three taps.
    ORV::gSplitString(ORV::gReplaceAll(Value(0), ",", " "), items, " ", true);
    mImpulse.clear();
    for (const std::string& item : items)
        mImpulse.push_back(ORV::strToDouble(item));
    // Without a single tap, Setup reports failure.
    return !mImpulse.empty();
}

bool TFakeState::DefineKeys(ORV::TAMIParam& tree)
{
    DefineEntry(0, "XSTATE_GAIN", "unused");
    std::string value;
    if (tree.FindText(Name(0), value))
        SetValueAt(0, value);
    return true;
}

ORV_REGISTER_STAGE(TFakeLinear);
ORV_REGISTER_STAGE(TFakeState);

}  // namespace orvtest

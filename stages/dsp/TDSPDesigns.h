// Creation of the filter stage's design objects (included by the stage's design table).
#pragma once

#include "stages/dsp/TDSP.h"
#include "stages/dsp/kit/Catalogue.h"

namespace ORV {

// Whether to smooth is decided at run time, the state form at compile time through StateT.
// Resetting the slot destroys the design it held.
template <class D, class StateT>
void TDSP::NewDesign(TDSP& stage, TDesignSlot& slot)
{
    if (stage.mSettings[KEY_SMOOTH] > 0.5)
        slot.reset(new Dsp::SmoothedFilterDesign<D, StateT>(Dsp::kSmoothingSamples));
    else
        slot.reset(new Dsp::FilterDesign<D, StateT>());
}

// Maps the form number to a state type, in the order of kForms: 0 is FLT_FORM_DIRECT1, 3 is
// FLT_FORM_TRANSP2.
template <class D>
void TDSP::NewDesignByForm(TDSP& stage, TDesignSlot& slot)
{
    switch (int(stage.mSettings[KEY_FTFORM])) {
        case 0: NewDesign<D, Dsp::DirectFormI>(stage, slot); break;
        case 1: NewDesign<D, Dsp::DirectFormII>(stage, slot); break;
        case 2: NewDesign<D, Dsp::TransposedDirectFormI>(stage, slot); break;
        case 3: NewDesign<D, Dsp::TransposedDirectFormII>(stage, slot); break;
        default: break;
    }
}

}  // namespace ORV

// The IIR filter-design kit: every design class, the state forms and the design objects.
#pragma once

#include "stages/dsp/kit/Filter.h"
#include "stages/dsp/kit/custom/Custom.h"
#include "stages/dsp/kit/designs/Families.h"
#include "stages/dsp/kit/rbj/Rbj.h"

// A model timing of its own: MDL_SAMP_INT or MDL_BIT_TIME other than the sample interval and bit
// time AMI_Init received, and what the chain then does on the host's time axis.
#pragma once

#include <string>

namespace ORV {

struct TTimingPair {
    double model = 0.0;  // the setting's value, s
    double host = 0.0;   // AMI_Init's argument, s
};

// Whether two timing values differ beyond the rounding of six-digit texts (1e-5 relative).
bool gTimingDiffers(double a, double b);

// The warning for the model's sample interval and bit time against the host's (all positive and
// finite), empty when neither differs. modelWritesClocks: the model writes the clock times at
// the host's bits itself (OLDER_MODEL_CLOCK_TIMES).
std::string gOwnTimingWarning(const TTimingPair& sampleInterval, const TTimingPair& bitTime,
                              bool modelWritesClocks);

}  // namespace ORV

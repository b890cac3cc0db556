// What the model hands its stages at Setup: its timing and modulation, as numbers and as the texts
// they were read from (a refusal quotes them as written).
#pragma once

#include <string>

namespace ORV {

struct TStageContext {
    // MDL_SAMP_INT and MDL_BIT_TIME (else AMI_Init's sample_interval and bit_time), s; NaN for a
    // text that is no number (the model refuses such a timing before any stage runs).
    double sampleInterval = 0.0;
    double bitTime = 0.0;
    // bitTime / sampleInterval as a ratio (gSnapRatio: a whole number within the rounding of the
    // texts); NaN when either is no number.
    double samplesPerBitRatio = 0.0;
    // The same as an integer (gRatioToCount); 0 when it is none.
    int samplesPerBit = 0;
    // The last AMI_Init's bit_time over its sample_interval: the samples per bit by which the
    // host lays its bits and sizes each block's clock array, whatever the settings say.
    double hostSamplesPerBit = 0.0;
    // MDL_MOD_TYPE's index: 0 NRZ, 1 duo-binary, 2 PAM4, 3 other.
    int modulation = 0;
    std::string sampleIntervalText;
    std::string bitTimeText;
    std::string modulationText;
    // Where sampleInterval and bitTime came from: the setting's name, or AMI_Init's argument.
    std::string sampleIntervalSource;
    std::string bitTimeSource;
    // "<r> samples per bit (<bit time's source> <t> s over <sample interval's source> <dt> s)": the
    // ratio as a refusal names it.
    std::string ratioText;
    // Numbers each context a model makes, unique in the process: a stage handed the context it
    // holds copies nothing. 0 for a context made or changed elsewhere (always copied).
    unsigned long long version = 0;
};

}  // namespace ORV

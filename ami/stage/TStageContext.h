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
    // bitTime / sampleInterval as an integer (gRatioToCount); 0 when it is none.
    int samplesPerBit = 0;
    // The last AMI_Init's bit_time over its sample_interval: the samples per bit by which the
    // host lays its bits and sizes each block's clock array, whatever the settings say.
    double hostSamplesPerBit = 0.0;
    // MDL_MOD_TYPE's index: 0 NRZ, 1 duo-binary, 2 PAM4, 3 other.
    int modulation = 0;
    std::string sampleIntervalText;
    std::string bitTimeText;
    std::string modulationText;
    // Numbers each context a model makes, unique in the process: a stage handed the context it
    // holds copies nothing. 0 for a context made or changed elsewhere (always copied).
    unsigned long long version = 0;
};

}  // namespace ORV

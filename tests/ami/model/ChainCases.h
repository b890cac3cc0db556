// The chains the model tests run GetWave through: the example chains (builtin.ami and the chains
// orvane_rx.ami offers, empty_chain.ami) and a chain of each kind of stage (CTLE + DFE in NRZ,
// PAM4 and duo-binary, at 32 and 33.4 samples a bit; the DFE's bit pattern; an FFE; AGC + VCO; a
// chain of filters), with the waves they take.
#pragma once

#include <string>
#include <vector>

#include "common/HostClockArray.h"

namespace orvtest {

enum EChainWave { WAVE_NRZ, WAVE_PAM4, WAVE_DUO };

struct TChainCase {
    const char* id;
    std::string params;
    EChainWave wave;
    TSamplesPerBit ratio;
};

std::vector<TChainCase> ChainCases();

// count samples of PRBS7 symbols of the kind on the host's grid (bit time kChainUI), through the
// shipped channel (its taps taken per sample).
std::vector<double> ChainWave(EChainWave kind, TSamplesPerBit ratio, int count);

const double kChainUI = 100e-12;

}  // namespace orvtest

// Sections given directly by their poles and zeros, scaled by 10^(gain/20); the sample
// rate plays no part in their coefficients.
#pragma once

#include "stages/dsp/kit/Cascade.h"
#include "stages/dsp/kit/designs/PrototypeDesign.h"

namespace ORV {
namespace Dsp {

// gain * (1 - zero z^-1) / (1 - pole z^-1).
void DesignOnePole(double gainDb, double pole, double zero, Cascade& cascade);
// gain * (1 - 2 zr cos(za) z^-1 + zr^2 z^-2) / (1 - 2 pr cos(pa) z^-1 + pr^2 z^-2).
void DesignTwoPole(double gainDb, double poleRho, double poleTheta, double zeroRho,
                   double zeroTheta, Cascade& cascade);

namespace Custom {
namespace Design {

struct OnePole : DesignCore {
    static const char* Name() { return "Custom One-Pole"; }
    static int NumParams() { return 4; }
    static ParamId Param(int i) {
        static const ParamId ids[] = {ParamId::SampleRate, ParamId::Gain, ParamId::PoleReal,
                                      ParamId::ZeroReal};
        return ids[i];
    }
    void Design(const Params& p, Cascade& c) { DesignOnePole(p[1], p[2], p[3], c); }
};

struct TwoPole : DesignCore {
    static const char* Name() { return "Custom Two-Pole"; }
    static int NumParams() { return 6; }
    static ParamId Param(int i) {
        static const ParamId ids[] = {ParamId::SampleRate, ParamId::Gain, ParamId::PoleRho,
                                      ParamId::PoleTheta, ParamId::ZeroRho, ParamId::ZeroTheta};
        return ids[i];
    }
    void Design(const Params& p, Cascade& c) { DesignTwoPole(p[1], p[2], p[3], p[4], p[5], c); }
};

}  // namespace Design
}  // namespace Custom

}  // namespace Dsp
}  // namespace ORV

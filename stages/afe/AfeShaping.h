// Block shaping of the analog front end.
#pragma once

namespace ORV {

// What the slew limiter carries from one block to the next.
struct TAfeSlewState {
    bool started = false;  // a sample has been shaped since the last restart
    double lastIn = 0.0;   // the last rescaled input
    double lastOut = 0.0;  // the last (limited) output
    bool rising = false;
};

// What the RC low-pass carries from one block to the next.
struct TAfeRcState {
    bool started = false;
    double y = 0.0;
};

// Rescales the block to span [lowRail, highRail] and limits the change from one sample to the
// next to |dt * (highRail - lowRail) / edgeTime|. A block whose samples are all equal is not
// rescaled. With a state, the limit goes on from the previous block's last sample; without
// one (or before its first sample) the block's first sample is not limited.
void gAfeRailScale(double* x, int n, double highRail, double lowRail, double edgeTime, double dt,
                   TAfeSlewState* state = nullptr);

// One-pole low-pass y = (y * a + x) / (a + 1), a = capacitance * impedance / dt (a negative a
// counts as 0), starting from the first sample after a restart: with a state, from where the
// previous block left y; without one, from the block's first sample.
void gAfeRcFilter(double* x, int n, double capacitance, double impedance, double dt,
                  TAfeRcState* state = nullptr);

}  // namespace ORV

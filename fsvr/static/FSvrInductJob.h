// An extraction job of the static solver: the session's planes and settings, the rectangles of
// every net group, and the resistance and inductance rows the sweep fills in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ORV {

// omega in rad/s per MHz (the job's frequency unit).
constexpr double FSVR_OMEGA_PER_MHZ = 6283185.307179586;

// One conductor rectangle of a group (micrometres, S/m).
struct InductRect {
    double x1, y1, x2, y2;
    double sigma;
};

// One extraction: the session's planes and settings and the rectangles of every net group.
// Heights of the rectangles are the input's (origin at the top face of the substrate).
struct InductJob {
    double freq = 0.0;        // MHz
    double length = 0.0;      // um
    double unit = 1.0;
    int32_t substratePresent = 0, backPresent = 0, topPresent = 0;
    double substrateThickness = 0.0, topThickness = 0.0, backThickness = 0.0;
    double topHeight = 0.0;   // um, lower face of the top plane above the back plane's bottom
    double topSigma = 0.0, backSigma = 0.0, substrateSigma = 10000.0;
    int32_t layerMode = 1;    // 1 loop, 0 partial
    std::vector<std::vector<InductRect>> signal;     // signal groups in key order
    std::vector<std::vector<InductRect>> reference;  // 0 or 1 group (net 0)
    double residError = 0.001, regridThresh = 0.008, regridFrac = 0.12;
    int32_t maxRegrid = 7;
    int32_t precond = 2;
    int32_t rows = 0;                 // result order
    std::vector<double> resistance;   // rows x rows, ohms
    std::vector<double> inductance;   // rows x rows, nH
    std::string cause;                // why the sweep failed, when an exception told
};

}  // namespace ORV

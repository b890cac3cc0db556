// What a field solve takes: the cross-section of a printed-circuit board. The solver input
// language and the stack-up reader refuse a value outside these bounds before any solver work,
// naming the file, the line, the keyword or entry and the value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ORV {

// Conductors of one cross-section (signal, return and floating conductors; a stack-up's pair
// makes two). A board's coupled group is a victim and its nearest aggressors, or a bus; what a
// solve costs by the count: docs/field-solver.md, the static solver's cost.
constexpr int32_t FSVR_MAX_CONDUCTORS = 32;
// Dielectric and metal layers of one stack (a stack-up's layers, a solver input's ILD and ILM
// lines): the thickest boards have about a hundred.
constexpr int32_t FSVR_MAX_LAYERS = 200;
// Every coordinate of the cross-section (conductor corners, layer and plane faces) lies within
// this many times its smallest feature (the least conductor width, thickness or top width, layer
// or plane thickness) of the origin, which the finite-element domain always holds.
constexpr double FSVR_MAX_EXTENT_RATIO = 1e6;
// Frequencies (Hz): a sweep's stop and the roughness model's reference frequency. A board's
// cross-section is a quasi-static line well below the frequency where it spans a wavelength.
constexpr double FSVR_MAX_FREQUENCY = 1e12;
// The most frequency points a sweep may ask for.
constexpr int32_t FSVR_MAX_POINTS = 10000;

// The physical quantities the readers bound.
enum class FSvrQuantity {
    PERMITTIVITY,  // relative permittivity of a dielectric: 1 to 1000
    LOSS_TANGENT,  // 0 to 1
    CONDUCTIVITY,  // of a conductor or plane, S/m: 1e3 (carbon ink) to 1e8 (above silver)
    ROUGHNESS,     // a roughness length, micrometres: 0 to 100
    FREQUENCY,     // Hz: above 0, at most FSVR_MAX_FREQUENCY
};

// Empty when v is a value of the quantity, else why not ("is not a conductivity from 1000 to
// 1e+08 S/m").
std::string fsvrOutOfRange(FSvrQuantity quantity, double v);

// One piece of the cross-section for the extent check, in the input's length unit.
struct FSvrExtentItem {
    std::string name;     // how a refusal names it: "SIGNAL A", "TRACE_3", "conductor 2"
    long line;            // the input's line that gives it (0: none)
    double reach;         // the largest distance of its coordinates from the origin (x or z)
    double feature;       // its least size (above 0)
    const char* featureName;  // "width", "thickness", ...
};

// Empty when every item reaches no farther than FSVR_MAX_EXTENT_RATIO times the least feature of
// all items from the origin. Else the cause, to follow the name of the item that reaches farthest
// (its place in items through far): "reaches 1e+12 UM from the origin, 1e+11 times the
// cross-section's smallest feature (the 10 UM thickness of TOPPLANE, line 5; at most 1e+06 times
// it)", in the unit named (its word, e.g. "UM").
std::string fsvrExtentRefusal(const std::vector<FSvrExtentItem>& items, const std::string& unit,
                              std::size_t* far);

}  // namespace ORV

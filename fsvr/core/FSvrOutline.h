// Conductor outlines of a cross-section and how two of them, or one and a plane, meet: apart,
// touching or overlapping, judged by the whole outline (rectangles, trapezoids either way up,
// triangles).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// A conductor's outline: a convex quadrilateral with a horizontal bottom and top face (a triangle
// when the top face has no width), corners counter-clockwise from the bottom left.
struct FSvrOutline {
    double x[4];
    double z[4];
};

// The outline with its bottom face from left to right at zBottom and its top face from left to
// right at zTop.
FSvrOutline fsvrTrapezoid(double bottomLeft, double bottomRight, double topLeft, double topRight,
                          double zBottom, double zTop);
// The outline the solvers take of a conductor record (m): a "RECT..." shape as a rectangle, any
// other with its top width and offset.
FSvrOutline fsvrConductorOutline(const FSvrConductor& c);

// The distance between the outlines when they are apart, else minus how far they reach into each
// other (the least shift along a side's normal that parts them); about 0 when they touch.
double fsvrOutlineClearance(const FSvrOutline& a, const FSvrOutline& b);

// Outlines that come within this share of the cross-section's size (the larger of the stack's
// height and the conductors' span) touch. The finite-element solver takes corners that close as
// one point (its geometry tolerance is at most 1e-6 of a domain up to 20 times that size).
constexpr double FSVR_CONTACT_TOLERANCE = 2e-5;

// One conductor of the judgement, and how a refusal names it.
struct FSvrContactPiece {
    FSvrOutline outline;  // in the unit below
    bool signal;          // a SIGNAL conductor; RETURN and FLOAT conductors are held at 0 V
    std::string name;     // "SIGNAL A", "TRACE_1"
    long line;            // its line of the file (0: none)
};

// A plane of the judgement: below the stack (conductors must lie above its face) or above it
// (conductors must lie below its face).
struct FSvrContactPlane {
    bool present = false;
    double face = 0.0;  // the face towards the conductors, in the unit below
    std::string name;   // "BACKPLANE", "LAYER_2 (GND)"
    long line = 0;
};

// Empty when every conductor lies apart from every other and from the planes, else the cause, to
// follow the name of pieces[*at]: an overlap of any two conductors, a signal conductor touching
// another conductor (touching conductors are one conductor electrically; RETURN and FLOAT
// conductors may touch each other), a conductor touching or entering a plane (neither solver takes
// one). stackHeight is the dielectric stack's height; unit names the length unit of the
// coordinates ("UM").
std::string fsvrContactFault(const std::vector<FSvrContactPiece>& pieces, const FSvrContactPlane& below,
                             const FSvrContactPlane& above, double stackHeight, const std::string& unit,
                             std::size_t* at);

}  // namespace ORV

// The mesher's in/out record with the refinement fields of the finite-element solver, the mesher
// entry and the release of its records.
#pragma once

#include <cstdint>

extern "C" {
#include <triangle.h>
}
// The mesher's header also carries its internal macros; none of them is ours.
#undef REAL
#undef INT_PTR
#undef ANSI_DECLARATORS
#undef VOID
#undef INPUTVERTEX
#undef SEGMENTVERTEX
#undef FREEVERTEX
#undef DEADVERTEX
#undef UNDEADVERTEX
#undef FILENAMESIZE
#undef org
#undef dest
#undef apex
#undef sdecode
#undef mark
#undef vertexmark
#undef setvertexmark
#undef vertextype
#undef setvertextype

namespace ORV {

// The mesher's record (unchanged, first member) followed by the conductor boxes that the
// refinement test reads. Point indices are 0-based (switch "z"). Box k belongs with hole k.
struct FSvrTriangulateIo {
    triangulateio io;
    int32_t boxflag;        // 1 when boxlist holds at least one box
    int32_t numberofboxes;
    double* boxlist;        // 8 doubles per box: bottom-left, top-left, top-right, bottom-right
    // Where the distance to the nearest hole point or box corner lies in [bandInner, bandOuter],
    // the refinement density d becomes min(d, bandDensity * max(d, 1)): a density finer than
    // the band's is kept (0 or >= 1: no band).
    double bandInner;
    double bandOuter;
    double bandDensity;
    // Closer than gradeScale to the nearest hole point or box corner, the distance u enters the
    // size bound as u^(9/4) gradeScale^(3/4) in place of u^3: edges shrink as u^(3/4) towards a
    // corner, not as u (0: no such zone).
    double gradeScale;
    // A factor above 1 on the refinement density everywhere: the share of the point bound that a
    // cross-section of many conductors leaves each one (0 or 1: none).
    double shareDensity;
};

// Largest number of points the mesher may add to its input (switch "S"); a mesh that comes within
// 5% of it is refused (refinement did not settle). A finite-element mesh graded to the conductors
// needs a few thousand points; the skyline of a mesh beyond this bound takes gigabytes.
constexpr int32_t FSVR_MESH_STEINER_BOUND = 100000;
// The points added by refinement at which fsvrTriangulate refuses the mesh: 95% of the bound (the
// mesher may drop a few of the points it added, so the bound shows a little below).
constexpr int32_t FSVR_MESH_REFUSED_POINTS = FSVR_MESH_STEINER_BOUND / 20 * 19;
// Longest switch text accepted from a caller.
constexpr int FSVR_MESH_SWITCH_SIZE = 256;

// Runs the mesher on in with the given switches and fills out (whose lists must be null).
// vorout is not read. A non-empty logPath names a file that receives "Triangle switches: %s\n\n"
// and the mesher's verbose output; with an empty or null path "Q" is added to the switches and
// the mesher prints nothing but its error messages, which go through fsvrMessage. The switch
// "S" bounds the points added by refinement when the switches refine. While the call runs the
// refinement test reads in through fsvrTriInputRecord.
// Input the mesher cannot take safely is refused before it runs (fsvrTriPrepareInput):
// non-finite coordinates, coordinates beyond 1e60 in magnitude or closer along an axis than 1e-15
// of the vertices' extent (though not equal), fewer than three distinct vertices, segments that
// cross in their interiors (split them first, as EFEMEdgeGeneration does) and segments at a
// vertex given twice. Segments from a vertex to itself are left out, segments are split at the
// vertices inside them; holes and region points outside the convex hull of the points are not
// handed on.
// Result: 0; USAGE_ERR (switches too long); GEOMETRY_ERR (missing records, refused input, or
// the mesher stopped on its input); MEMORY (the mesher ran out of memory); FOPEN_ERR (the log
// file cannot be made); INVALID_MESH (the Steiner bound was reached). On failure out holds no
// lists; the mesher's heap is released and nothing ends the process.
int32_t fsvrTriangulate(const char* switches, FSvrTriangulateIo* in, FSvrTriangulateIo* out,
                        FSvrTriangulateIo* vorout, const char* logPath);

// The input record of the running mesher call (null outside one).
const FSvrTriangulateIo* fsvrTriInputRecord();
// Calls of the refinement test during the last (or the running) mesher call.
int64_t fsvrTriUnsuitableCalls();

// The refinement test (switch "u"): 1 when the triangle (origin, destination, apex; x, y each)
// must be split, from the input record of the running call and the data root's refinement
// density. fsvrTriUnsuitableFor is the same test on a given record and density (<= 0 counts as
// 1); it reads min(numberofboxes, numberofholes) box and hole pairs, and the record's band.
int fsvrTriUnsuitable(const double* org, const double* dest, const double* apex, double area);
int fsvrTriUnsuitableFor(const FSvrTriangulateIo* rec, double density, const double* org,
                         const double* dest, const double* apex);
// The bound on the cube of the longest edge of a triangle whose origin is (x, y): a triangle is
// unsuitable when its longest edge's cube exceeds it. banded (when given): whether the record's
// band sets the density there.
double fsvrTriSizeBound(const FSvrTriangulateIo* rec, double density, double x, double y,
                        bool* banded = nullptr);

// Nulls the record's lists and its hole and region counts; the other counts and the box fields
// stay. Returns 0.
int32_t triIoInit(FSvrTriangulateIo* rec);
// Frees the record's lists (points, point attributes and markers, triangles, triangle attributes
// and areas, neighbours, segments and their markers, edges and their markers, the box array),
// and with freeShared also its hole and region lists (which a mesher output shares with its
// input). Freed pointers become null, the box count and flag 0, and the counts of points, point
// attributes, triangles, triangle attributes, segments, holes, regions and edges 0; the normal
// list and the corner count are not touched.
void triIoFree(FSvrTriangulateIo* rec, int freeShared);

}  // namespace ORV

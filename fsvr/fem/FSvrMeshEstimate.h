// The number of points the mesher will place in a cross-section, estimated before it runs from a
// description of the geometry and the refinement record: the points of the triangles the
// refinement test bounds, graded out from the conductors, and those of the thin gaps between
// segments, each counted to the conductor or the layer that takes it.
#pragma once

#include <cstddef>
#include <vector>

#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

// The points a cross-section's mesh may take: the mesher refuses a mesh whose refinement added as
// many. The estimate counts up to kMeshCountLimit points; beyond, it tells only that it is over.
constexpr double kMeshPointBound = FSVR_MESH_REFUSED_POINTS;
constexpr double kMeshCountLimit = 4.0 * kMeshPointBound;

// The closed cross-section as the estimate reads it (normalised lengths).
struct MeshGeometry {
    // A conductor: its outline's extent, and the ends of its bottom face (a point's nearest
    // conductor is the one whose bottom face's span and height come closest).
    struct Box {
        double left, right, bottom, top;
        double faceLeft, faceRight;
    };
    // A segment on a layer's face that borders the layer (not a conductor inside it): its length,
    // and whether it ends at a conductor's outline.
    struct FaceSegment {
        double length;
        bool toConductor;
    };
    struct Layer {
        double bottom, top;
        std::vector<FaceSegment> faces;
    };

    double left = 0.0, right = 0.0;  // the domain's sides
    std::vector<Layer> layers;        // the domain's layers from the bottom
    std::vector<double> interfaces;   // heights of the interface segments
    std::vector<Box> conductors;      // in the cross-section's order
    double tolerance = 0.0;           // the geometry tolerance: faces nearer count as one
    // The domain's sides lie two domain heights from the conductors (a compact domain between two
    // planes), else five.
    bool sidesNear = false;

    // Whether the point lies inside a conductor's box.
    bool Inside(double x, double y) const;
};

// A gap the mesher must fill with triangles no longer than its width d: across a layer, or the
// space below, above or beside a conductor up to what it faces (facing: kFacesEdge the domain's
// edge or a plane, kFacesInterface an interface, else that conductor's place in the
// cross-section), over length (its width, or beside a conductor its height).
enum class MeshGapKind { None, Layer, Below, Above, Beside };
struct MeshGap {
    static constexpr int kFacesEdge = -1, kFacesInterface = -2;
    MeshGapKind kind = MeshGapKind::None;
    int facing = kFacesEdge;
    double d = 0.0, length = 0.0;
    double points = 0.0;
};

// The points the mesher would place, counted up to the limit, and the share of each owner: the
// conductors first, by their order, then the layers.
struct MeshEstimate {
    double points = 0.0;
    bool over = false;  // the count passed the limit and stopped there
    std::vector<double> owners;
    std::vector<double> gapPoints;  // per owner: the points in its gaps
    std::vector<MeshGap> gaps;      // per owner: the gap that takes most of them
};

// The estimate for the geometry and the refinement record at the refinement density.
MeshEstimate fsvrEstimateMesh(const MeshGeometry& g, const FSvrTriangulateIo& rec, double density,
                              double limit);
// The points a layer with segments on both faces takes for its face pieces, were it d thick.
double fsvrFacePoints(const MeshGeometry& g, const MeshGeometry::Layer& layer, double d);

}  // namespace ORV

// Records of the finite-element solver: the cross-section's geometry lists, its layer and
// material tables, the mesh, the model (adjacency and equation ordering) and the skyline system.
// They belong to one TFSvrFinite; only FSvrMeshControl is published in the data root.
#pragma once

#include <cstdint>
#include <vector>

namespace ORV {

// Boundary markers of geometry points and segments (the mesher hands a segment's marker to the
// vertices it inserts on it): 0 an interface between layers, 1 held at 0 V (planes, RETURN and
// FLOAT conductors, grounded sides), 2 open side (natural condition), m + 2 the outline of the
// conductor with signal number m (conductor m - 1 of the model).
constexpr int32_t FSVR_MARK_INTERFACE = 0;
constexpr int32_t FSVR_MARK_GROUNDED = 1;
constexpr int32_t FSVR_MARK_OPEN = 2;
constexpr int32_t FSVR_MARK_FIRST_CONDUCTOR = 3;

// A point of the planar graph, normalised coordinates. size is the mesh size noted with it (the
// point mesh size on the outline, the conductor mesh size at conductor corners); the mesher does
// not receive it.
struct FSvrGeomPoint {
    double x, y;
    double size;
    int32_t marker;
};

// A segment between two points (0-based numbers).
struct FSvrGeomSegment {
    int32_t a, b;
    int32_t marker;
};

// A layer of the domain, bottom to top, normalised heights. The dielectric layers of the stack
// are framed by air layers where the domain is open: above the stack without a top plane, below
// it without a back plane.
struct FSvrFemLayer {
    double bottom, top;
    double er;
    double tand;
    bool air;
};

// One entry of the material table: entry 0 is vacuum, entry k the domain layer k - 1.
struct FSvrFemMaterial {
    double er;        // relative permittivity
    double tand;      // loss tangent (small losses stand in for 0, see BuildStackGeometry)
    double lossCoef;  // 2 pi tand er
};

struct FSvrFemNode {
    int32_t number;
    double x, y;          // normalised
    int32_t marker;
    int32_t neighbourCount;
};

// A linear triangle: its nodes in the mesher's counter-clockwise order, the 1-based index of its
// domain layer (by its centroid) and its area (normalised units).
struct FSvrFemElement {
    int32_t number;
    int32_t nodes[3];
    int16_t layer;
    double area;
};

// The mesh: element-length bound (copied from the data root; not used for meshing), nodes,
// elements and the nodes held at 0 V.
struct FSvrFemMesh {
    double lengthBound = 0.0;
    std::vector<FSvrFemNode> nodes;
    std::vector<FSvrFemElement> elements;
    std::vector<int32_t> grounded;
};

// The field record of the mesh control (nothing reads it; its last value is 1.0).
struct FSvrFemField {
    double last = 1.0;
};

// Published in FSvrData::meshControl while the solver's run lasts.
struct FSvrMeshControl {
    const std::vector<FSvrFemMaterial>* materials;
    FSvrFemField* field;
    FSvrFemMesh* mesh;
};

// The finite-element model built from a mesh: per-conductor node lists, the node adjacency
// (node r's neighbours, ascending, are columns[rowStarts[r]] to columns[rowStarts[r + 1] - 1])
// and the equation number of every node.
struct FSvrFemModel {
    std::vector<std::vector<int32_t>> conductorNodes;
    std::vector<int32_t> rowStarts;  // node count + 1 entries
    std::vector<int32_t> columns;
    std::vector<int32_t> ordering;
};

// The global matrix in skyline storage and the excitation vectors. Column k holds rows k, k - 1,
// ... up to its top row at positions profile[k], profile[k] + 1, ... profile[k + 1] - 1 (so
// profile[k] is the diagonal); entry (r, k), r <= k, lies at profile[k] + (k - r). The N
// excitation vectors are stored equation by equation: entry (q, j) at q * N + j.
struct FSvrFemSystem {
    int32_t order = 0;
    std::vector<int64_t> profile;  // order + 1 positions
    std::vector<double> values;
    std::vector<double> excitations;
    int32_t maxHeight = 0;
};

}  // namespace ORV

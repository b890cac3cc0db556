// The finite-element solver: per-unit-length capacitance and conductance-per-hertz matrices of a
// layered cross-section, by linear triangles on a mesh made by the mesher, refined near the
// conductors. Inductance and resistance come from the static solver, which it calls first in
// Start, SetSettings and AddConductor (SolverTable[FSVR_STATIC_SOLVER]; without one it works
// alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsvr/core/TFSvrBase.h"
#include "fsvr/fem/FSvrFemRecords.h"
#include "fsvr/fem/FSvrMeshEstimate.h"
#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

class TFSvrFinite : public TFSvrBase {
public:
    TFSvrFinite();
    ~TFSvrFinite() override;
    TFSvrFinite(const TFSvrFinite&) = delete;
    TFSvrFinite& operator=(const TFSvrFinite&) = delete;

    // 0 at once without a data root; otherwise makes the model records, publishes the mesh
    // control in the data root and starts the static solver's run (its code is the result), whose
    // session becomes the data root's.
    int32_t Start(StaticSession** runSlot, const char* runName) override;
    // Releases the model and the mesh control; 0.
    int32_t Release(StaticSession* session) override;
    // Merges the settings into the data root's (or copies them there), then hands them to the
    // static solver while the solver name reads "INDUCT:CUBE"; afterwards it reads
    // "INDUCT:SFEM". The static solver's code, or MEMORY.
    int32_t SetSettings(FSvrSettings* settings) override;
    // Takes the stack (metres) into the solver's own layer and material tables; the record is
    // neither changed nor kept. A stack whose layer heights differ from the meshed ones makes the
    // next Solve mesh again; otherwise only the materials change. EMPTY_STACK without a record.
    int32_t SetStack(const FSvrStack* stack) override;
    // The static solver's AddConductor first (its code is the result); then, unless the shape
    // starts with "POLY", the conductor joins the cross-section. CONDUCTOR_SHAPE_ERR without a
    // record.
    int32_t AddConductor(const FSvrConductor* conductor) override;
    // Not called by the system: 0.
    int32_t Relay(intptr_t a, intptr_t b, intptr_t c) override;
    // Fills result's C rows (pF/cm) and, with losses, its G rows (S/cm/Hz). Meshes at the first
    // call; later calls reuse the mesh and, while the materials are unchanged, the solution.
    // Returns 0 without touching result when the data root's flags are 0. Codes: GEOMETRY_ERR
    // (units, conductor sizes or positions), STACK_INCOMP (layer values), EMPTY_STACK,
    // EMPTY_COND, RLGCMAT_SPACE_ERR (result of another order), the mesher's codes, INVALID_MESH
    // (an element of area below 1e-20), -1 (singular system), MEMORY.
    int32_t Solve(FSvrRlgc* result, int32_t outputForm) override;

    // --- Steps of the solve (public for the tests of each step) -------------------------------
    int32_t InitModel();
    // Checks units, stack values and conductor sizes and positions before meshing.
    int32_t Validate() const;
    // Close the geometry, mesh it, build the model.
    int32_t PrepareMesh();
    // The outer rectangle cut at the layer interfaces, the region points and the material table,
    // from the solver's stack; then every stored conductor's outline again.
    int32_t BuildStackGeometry();
    int32_t CloseGeometry();
    int32_t FillMesherInput(FSvrTriangulateIo* in) const;
    // The closed geometry as the mesh estimate reads it: the domain, its layers with the face
    // segments that border them, the interfaces and the conductors' boxes.
    MeshGeometry EstimateGeometry() const;
    // The points the mesher would place for the closed geometry and the refinement record at the
    // settings' refinement density, counted up to limit (fsvrEstimateMesh).
    MeshEstimate EstimateMesh(const FSvrTriangulateIo& rec, double limit) const;
    // The least thickness (normalised) at which domain layer j would take few enough points for
    // the cross-section of est to mesh at the plain grading, the rest of it as estimated; 0 when
    // no thickness would. meshed: the mesher stopped at its bound on est's cross-section.
    double LeastMeshedThickness(const MeshEstimate& est, std::size_t j, bool meshed) const;
    // Before meshing: a cross-section whose estimate at the plain grading fits meshes so. One
    // that does not (a long row of thin traces, a thin layer across the domain) gets, in turn, a
    // compact domain (when fresh: the geometry and rec are made again): open, sized by each
    // conductor rather than the row; between two planes, sides two domain heights from the
    // conductors; then coarser corners on thin conductors, and a coarser grading shared out over
    // the conductors, until the estimate meets a share of the bound; one whose estimate still
    // exceeds the bound by 10% is refused (INVALID_MESH, naming the conductor or layer that takes
    // most points and why), unless the refusal is switched off.
    int32_t SizeMesh(FSvrTriangulateIo* rec, bool fresh);
    // Off: SizeMesh sizes the grading but refuses nothing, so the mesher is called on any
    // estimate (for the benchmarks that compare the estimate with the mesh). On by default.
    void SetRefusalBeforeMeshing(bool on) { mRefuseBeforeMeshing = on; }
    // One error line naming what takes most of the estimate's points (the layer, or the
    // conductor and why) after the cross-section's total: refused before meshing, or (meshed)
    // after the mesher stopped at its bound.
    void ReportMeshOwner(const MeshEstimate& est, bool meshed) const;
    // The record's refinement band: none when planes close the domain above and below.
    void SetRefinementBand(FSvrTriangulateIo* in) const;
    // Meshes the closed geometry (switches null: "-pqjLuenzA"), or refines the mesh that the
    // output record still holds ("-qjLzuenAr").
    int32_t MeshCrossSection(const char* switches);
    int32_t BuildModel();
    int32_t Assemble();
    // The element's 3 x 3 matrix with the pass's coefficient into ke (row by row); INVALID_MESH
    // for an area below 1e-20.
    int32_t ElementMatrix(int32_t element, double ke[9]) const;
    double MaterialCoefficient(int32_t element) const;
    int32_t ApplyGround();
    int32_t ApplyConductor(int32_t conductor);
    // Conductor self energies W[k] = e0 x_k^T K x_k and the products y_k = K x_k they leave for
    // PairEnergies.
    int32_t SelfEnergies(std::vector<double>& w);
    // The energy matrix: diagonal W, off-diagonal -|e0 x_i^T K x_j| from the single solutions.
    int32_t PairEnergies(const std::vector<double>& w);
    int32_t Extract(FSvrRlgc* result);
    int32_t FreeSystem();
    int32_t FreeModel();
    int32_t FreeAll();

    // A mesh made elsewhere (points with markers, triangles) to solve on in place of the
    // mesher's; copied. The next Solve builds the model from it.
    int32_t SetExternalMesh(const FSvrTriangulateIo& mesh);

    // The geometry (or the given mesher input record) in the mesher's ".poly" format, under name
    // with its extension replaced by ".poly": points with their markers, segments, holes and the
    // regional attributes. USAGE_ERR for a name without ".", FOPEN_ERR when it cannot be made.
    int32_t WritePolyFile(const char* name, const FSvrTriangulateIo* record = nullptr) const;
    // The mesh as name + ".node", ".ele" and ".part" (by layer); the count lines heading ".node"
    // and ".ele" are left out when "ORV_FEM_SOLUTION_DISPLAY" or "ORV_FEM_SOLUTION_DISPLAY_ED" is
    // set. Nothing is written where no name is given.
    int32_t WriteMeshFiles(const char* name) const;

    // --- Read access for the tests -------------------------------------------------------------
    const std::vector<FSvrGeomPoint>& Points() const { return mPoints; }
    const std::vector<FSvrGeomSegment>& Segments() const { return mSegments; }
    const std::vector<double>& Holes() const { return mHoles; }
    const std::vector<double>& Interfaces() const { return mInterfaces; }
    const std::vector<double>& Regions() const { return mRegions; }
    const std::vector<double>& Boxes() const { return mBoxes; }
    const std::vector<FSvrFemLayer>& Layers() const { return mLayers; }
    const std::vector<FSvrFemMaterial>& Materials() const { return mMaterials; }
    int32_t MergedPoints() const { return mMergedPoints; }
    int32_t MergedSegments() const { return mMergedSegments; }
    int32_t OutlinePoints() const { return mOutlinePoints; }
    int32_t Layering() const { return mLayering; }
    int32_t LossKind() const { return mLossKind; }
    int32_t ConductorCount() const { return mN; }
    double NormLength() const { return mS; }
    const FSvrTriangulateIo& MesherOutput() const { return mOut; }
    const FSvrFemMesh& Mesh() const { return mMesh; }
    const FSvrFemModel& Model() const { return mModel; }
    const FSvrFemSystem& System() const { return mSystem; }
    int64_t RefineCalls() const { return mRefineCalls; }
    double EstimatedPoints() const { return mEstimatedPoints; }
    int32_t MeshCount() const { return mMeshCount; }
    int32_t SolvedPasses() const { return mSolvedPasses; }

private:
    struct Conductor {
        std::string shape;
        int32_t signal;
        int32_t index;
        double x1, z1, w, t, tw, to;  // metres (top width and offset: the rectangle's for "RECT")
    };
    struct PassCache {
        bool valid = false;
        std::vector<double> coefs;   // per material entry
        std::vector<double> energy;  // N x N
    };

    int32_t AddConductorGeometry(const Conductor& c);
    // SizeMesh's steps: the compact domain where the cross-section allows one (the geometry and
    // rec made again where it changes the domain, with the corner scale and the estimate at the
    // plain grading), and from est the coarser corners and grading shared out over the
    // conductors (the estimate at the grading it leaves on rec).
    int32_t CompactDomain(FSvrTriangulateIo* rec, double* corner, MeshEstimate* est);
    MeshEstimate SharedGrading(FSvrTriangulateIo* rec, double corner, MeshEstimate est) const;
    // ReportMeshOwner's line after the cross-section's total: domain layer j, conductor k, taking
    // the given points.
    void ReportLayerOwner(const MeshEstimate& est, std::size_t j, bool meshed, const char* total,
                          double points) const;
    void ReportConductorOwner(const MeshEstimate& est, std::size_t k, const char* total, double points) const;
    // The larger of the conductors' width and height extents, m (0 without conductors); in a
    // compact open domain, the largest conductor's own width in place of the row's.
    double ConductorSpan() const;
    // The geometry tolerance (normalised) for the conductors handed over and the current s.
    double GeometryTolerance() const;
    int32_t FindGeometryPoint(double x, double y, int32_t marker);
    void AddSegment(int32_t a, int32_t b, int32_t marker);
    void ClearGeometry();
    bool LayerHeightsMatchMesh() const;
    int32_t SolvePass(int32_t pass, FSvrRlgc* result);
    void CopyLengthBound();

    // Stack and conductors as handed over.
    bool mHaveStack = false;
    bool mHasTop = false, mHasBack = false;
    std::vector<FSvrFemLayer> mStackLayers;  // dielectric layers, metres (bottom, top from 0)
    std::vector<Conductor> mConductors;      // conductors of the cross-section
    int32_t mMaxSignal = 0;                  // highest signal number handed over (all shapes)

    // Geometry of the cross-section.
    std::vector<FSvrGeomPoint> mPoints;
    std::vector<FSvrGeomSegment> mSegments;
    std::vector<double> mHoles;       // x, y per conductor (paired with its box)
    std::vector<double> mBoxes;    // 8 per conductor
    std::vector<double> mRegions;  // x, y per region
    std::vector<double> mInterfaces;  // heights with an interface segment
    // Where a conductor meets an interface: its outline's points there, left and right.
    struct InterfaceCut {
        double xl, xr;
        int32_t left, right;
    };
    struct InterfaceLine {
        int32_t left, right;  // outline points at its ends
        std::vector<InterfaceCut> cuts;
    };
    std::vector<InterfaceLine> mInterfaceLines;  // one per entry of mInterfaces
    int32_t mMarker = 0;
    int32_t mOutlinePoints = 0;
    int32_t mConductorGeomCount = 0;
    int32_t mMergedPoints = 0, mMergedSegments = 0;
    double mMinX = 1e30, mMaxX = -1e30, mMinY = 1e30, mMaxY = -1e30;
    double mConductorMeshSize = 0.0;
    double mConductorMeshFactor = 0.4;
    double mPointMeshSize = 0.0;
    double mMarginFactor = 5.0;
    double mCompactMarginFactor = 2.0;  // between planes in a compact domain (SizeMesh)
    double mAirFactor = 20.0;  // open domain height over the larger of stack height and span
    double mLargestPointMeshSize = 0.25;
    double mS = 1.0;  // normalising length, m
    double mTol = 1e-6;  // geometry tolerance, normalised (GeometryTolerance)
    int32_t mKinds[4] = {2, 2, 2, 2};  // bottom, right, top, left
    bool mGeometryClosed = false;

    // Domain layers and materials.
    std::vector<FSvrFemLayer> mLayers;
    std::vector<FSvrFemMaterial> mMaterials;
    int32_t mLayering = 0;
    int32_t mLossKind = 0;
    double mCommonTand = 0.0;

    // Model and mesh.
    bool mModelReady = false;  // InitModel ran
    FSvrMeshControl mControl{};
    FSvrFemField mField;
    FSvrFemMesh mMesh;
    FSvrFemModel mModel;
    FSvrFemSystem mSystem;
    FSvrTriangulateIo mOut{};
    bool mExternalMesh = false;
    std::vector<double> mMeshedHeights;     // s, planes and layer tops the mesh was made for
    std::vector<double> mMeshedInterfaces;  // interface heights of the mesh
    bool mMeshed = false;
    int32_t mN = 0;
    uint16_t mPass = 0;
    int32_t mConductorCondition = 1;  // must be 0 or 1
    std::vector<double> mEnergy;      // N x N
    std::vector<double> mY;           // K x_k, equation by equation
    PassCache mCache[2];
    int64_t mRefineCalls = 0;
    double mEstimatedPoints = 0.0;  // the last mesh's estimate (SizeMesh)
    // SizeMesh chose the compact domain: open, sized by the largest conductor; between two
    // planes, sides nearer the conductors.
    bool mCompactOpen = false;
    bool mRefuseBeforeMeshing = true;
    MeshEstimate mLastEstimate;  // the estimate SizeMesh last sized the mesh by
    int32_t mMeshCount = 0;  // meshes made by the mesher
    int32_t mSolvedPasses = 0;
    double mElementWork[81] = {};
};

}  // namespace ORV

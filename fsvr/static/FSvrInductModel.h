// The static solver's inductance extraction: the job built from the session and the filament model
// (its cells, conductor records and the state of its mesh system).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"
#include "fsvr/static/FSvrCSym.h"

namespace ORV {

// omega in rad/s per MHz.
constexpr double FSVR_OMEGA_PER_MHZ = 6283185.307179586;
constexpr double FSVR_MU0 = 1.2566370614359173e-6;

// ---------------------------------------------------------------------------------------------
// Extraction job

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

// ---------------------------------------------------------------------------------------------
// Filament model

// A rectangular cell; the leaves of all trees are the filaments. A cell owns its children.
struct FilamentCell {
    double x, y, w, h;        // centre, width, height (um)
    double sigma;             // S/m
    double curRe, curIm;      // filament current of the last solve
    int32_t trial;            // 1 while the cell carries four trial children
    int32_t childCount;       // 0 (leaf), 2, 3 or 4
    FilamentCell* children[4];
};

// The geometry of a filament as the kernel sees it (bit patterns of centre, width, height): equal
// keys give equal kernel values.
struct FilamentKey {
    uint64_t bits[4];
    bool operator==(const FilamentKey& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3];
    }
};

// One conductor group; null cells are plane slots not built yet.
struct InductConductor {
    int32_t first = 0;  // first filament number
    std::vector<FilamentCell*> cells;
};

// Counters of one sweep (for benchmarks and tests).
struct InductStats {
    int64_t kernelCalls = 0;  // kernel evaluations
    int64_t memoHits = 0;     // kernel values taken from the previous step
    int32_t maxFilaments = 0;
    int32_t solves = 0;
    int32_t factorisations = 0;
    int32_t reusedSystems = 0;  // assemblies skipped: the filaments were those of the last one
    int64_t iterations = 0;     // iterations of the refined systems' solves
};

struct InductModel {
    double freq = 0.0, length = 0.0, unit = 1.0;
    int32_t substratePresent = 0, backPresent = 0, topPresent = 0;
    double substrateThickness = 0.0, topThickness = 0.0, backThickness = 0.0, topHeight = 0.0;
    double topSigma = 0.0, backSigma = 0.0, substrateSigma = 0.0;
    int32_t layerMode = 1;
    std::vector<InductConductor> conductors;
    int32_t planeSlotStart = 0;  // first plane slot of the last record (its cell count when none)
    double residError = 0.001, regridThresh = 0.008, regridFrac = 0.12;
    int32_t filamentCount = 0;
    int32_t maxRegrid = 7;
    int32_t precond = 2;
    CSymMatrix mesh{};       // D^T Z D, order filamentCount - layerMode, until factored
    CSymMatrix currents{};   // conductor current matrix Y, order conductors - layerMode
    std::vector<double> resultR;  // packed like currents: ohms
    std::vector<double> resultL;  // henry
    CVector selfZ{};         // R_k + j omega L_kk per filament
    // The factor of the mesh matrix, once made for the present one.
    CSymFactor factor;
    bool factored = false;
    // Filament order of the last numbering, and its block starts.
    std::vector<FilamentCell*> leaves;
    std::vector<uint8_t> blockStart;
    // Kernel values of the present and the last assembly (packed over the filaments), and the
    // filaments of the last one.
    std::vector<double> kernel, previousKernel;
    std::vector<FilamentKey> previousKeys;
    std::vector<uint8_t> previousBlocks;
    int32_t threads = 0;
    bool memo = true;
    int32_t maxFilaments = 0;
    bool refineAll = false;  // every record refines in every excitation
    InductStats stats;

    InductModel() = default;
    InductModel(const InductModel&) = delete;
    InductModel& operator=(const InductModel&) = delete;
    ~InductModel();
};

// Process-wide settings of the extraction's execution (benchmarks compare them; results do not
// depend on them).
struct FSvrStaticTuning {
    int32_t threads = 0;            // kernel loop, assembly and factorisation threads: 0 the
                                    // default (fsvrDenseThreads), 1 serial
    bool memo = true;               // reuse the last assembly's kernel values of filament pairs
                                    // it had (same geometry)
    int32_t maxFilaments = 20000;   // refinement adds no trial splits beyond this count
    int32_t workers = 0;            // excitations refined at once: 0 as many as threads and memory allow
    bool refineAll = false;         // reference solves (results change): every conductor refines in
                                    // every excitation, each step splitting the share of all filaments
};
FSvrStaticTuning& fsvrStaticTuning();

// Skin depth in micrometres of conductivity sigma (S/m) at f MHz.
double fsvrSkinDepth(double sigma, double freqMHz);
// q(v) = min(15, max(1, floor(16 v + 0.5))) / 16.
double fsvrQuantise(double v);

// A new leaf (zero current, no children); throws std::bad_alloc.
FilamentCell* fsvrNewCell(double x, double y, double w, double h, double sigma);
// Releases a cell with its subtree (null: nothing).
void fsvrReleaseCell(FilamentCell* cell);
// Releases a cell's subtree; the cell becomes a leaf with a clear trial flag.
void fsvrReleaseChildren(FilamentCell* cell);

// Splits the leaf by pattern (5, 10, 15, 7, 11, 13, 14) at the x share p of the left part and the
// y share s of the upper part; any other pattern leaves a leaf with zero current. Returns the
// child count.
int32_t fsvrSplitCell(FilamentCell* cell, int32_t pattern, double p, double s);
// Subdivides a leaf by the skin depth delta (um).
void fsvrSkinSplit(FilamentCell* cell, double delta);
// Splits the leaves of a skin-split conductor cell further, across its sizes of two skin depths
// delta and more, so that they grow from delta / 2 at its faces by factors of 2.5 towards its
// middle; leaves it as it is when that would give more than maxLeaves leaves (> 0) or when it spans
// some 1e12 skin depths or more. The leaf count after.
int64_t fsvrSkinGrade(FilamentCell* cell, double delta, int64_t maxLeaves);

// Builds the model from the job: 0; -2 planes in partial mode; -1 loop mode without any return
// path (nothing is built then).
int32_t fsvrBuildModel(const InductJob& job, InductModel* model);
// Current-spreading margin of a cell towards the present planes (um); -1 without planes.
double fsvrPlaneMargin(const FilamentCell* cell, const InductModel& model);
// Rebuilds the plane cells (the last record's plane slots) for the excitation of record i: each
// plane from the row's and the excited record's spreading margin's outer edges, cut at every
// signal cell's edges and, beyond the row, into parts doubling outwards, each split at the face
// towards the conductors (the return current under each conductor has parts of its own from the
// first solve on).
void fsvrPlaneCells(InductModel* model, int32_t i);
// Numbers the filaments: first filament of each record, the filament order and block starts.
void fsvrNumberFilaments(InductModel* model);

}  // namespace ORV

// Plain records of one field solve, shared by the driver, the input language, the engine, the
// two solvers and the model writers.
//
// Rules for every record here:
// - Plain data only (no std::string, no constructors): records are allocated zero-filled with
//   std::calloc, copied field by field or by assignment, and released with std::free. Pointer
//   fields own what they point to unless marked "borrowed".
// - Fixed texts are always terminated; copy into them with fsvrCopyText (bounded, warns when cut).
// - Lengths: metres, unless the field says otherwise. Frequencies: hertz. Conductivities: S/m.
// - Heights (z, the finite-element solver's y) run upward from the bottom of the lowest
//   dielectric layer, which is the top face of the back plane when there is one.
// - Per-unit-length matrices (FSvrRlgc) are per centimetre; G is conductance per hertz.
#pragma once

#include <complex>
#include <cstdint>

namespace ORV {

struct FSvrMeshControl;  // the finite-element solver's record (owned by that solver)
struct StaticSession;

// The solver's complex number (real part, imaginary part; the layout of two doubles).
using cxNumber = std::complex<double>;

// ---------------------------------------------------------------------------------------------
// Settings

// Text sizes (characters including the terminating zero).
constexpr int FSVR_NAME_SIZE = 256;    // model and solver names
constexpr int FSVR_LAYER_SIZE = 10;    // conductor layer name (9 characters)
constexpr int FSVR_OPTION_SIZE = 16;   // short option texts

// Boundary kinds of the finite-element domain's sides (extended settings).
constexpr int32_t FSVR_SIDE_GROUNDED = 1;  // held at 0 V
constexpr int32_t FSVR_SIDE_OPEN = 2;      // natural condition; any value but 1 counts as open

// Output forms (FSvrSettings::outputForm and the kind argument of TFSvrBase::Solve).
constexpr int32_t FSVR_FORM_RLGC = 2;
constexpr int32_t FSVR_FORM_TABLE = 3;
// The static solver's kind for an inductance alone: R and L of each excitation's first filament
// system, without refinement (L within 0.5% of kind 0's, R not resolved), at a tenth of its cost.
constexpr int32_t FSVR_SOLVE_FIRST_SYSTEM = 4;

// The settings of a solve. fsvrInitSettings gives the defaults listed; the input language sets
// the fields named by a key. The fields after inductRegridFac are never set by the input.
struct FSvrSettings {
    char modelName[FSVR_NAME_SIZE];   // NAME; ""
    char layerMode;                   // 'L' loop mode, 'P' partial mode; 'L'
    char sweepScale[FSVR_OPTION_SIZE];  // "log"; "LOG" or "LIN" once the engine normalises it
    int32_t outputForm;               // ANALYSIS OUTPUT: 3 TAB, 2 RLC, -1 other; 0
    int32_t points;                   // ANALYSIS FREQUENCY third field; -1
    double fStart;                    // Hz, ANALYSIS FREQUENCY first field (also the frequency
                                      // at which the solvers solve); 0
    double fStop;                     // Hz, second field; 0
    char solver[FSVR_NAME_SIZE];      // SOLUTIONSETTING SOLVER; "" ("INDUCT:SFEM" after the
                                      // finite-element solver's SetSettings)
    int32_t mode;                     // MODE; 0
    int32_t gcTlModel;                // GCTLMODELA: 1 selects the GC-TL sweep; 0
    char optionNone[FSVR_OPTION_SIZE];  // first text setting, no key; "NONE"
    char optionOff[FSVR_OPTION_SIZE];   // second text setting, no key; "OFF"
    double spare;                     // no key, merged forward only; 0
    int32_t zeroDcConductance;        // no key; > 0 writes the table model's DC G as 0; 0
    char inductPrecond[FSVR_OPTION_SIZE];  // INDUCTPRECOND: "NO", "DIAGONAL", "SPARSE"; "SPARSE"
    int32_t inductMaxRegrid;          // INDUCTMAXREGRID; 7
    double inductResidError;          // INDUCTRESIDERROR; 0.001
    double inductRegridThresh;        // INDUCTREGRIDTHRESH; 0.008
    double inductRegridFac;           // INDUCTREGRIDFAC; 0.12
    // Never set by the input (0):
    int32_t zeroNegativeR;            // > 0: the engine clamps negative off-diagonal R
    int32_t floatConductorId;         // floating-conductor id (0: none)
    // Extended settings of the finite-element solver:
    int32_t uniformMaterial;          // uniform-material switch
    int32_t topKind;                  // FSVR_SIDE_GROUNDED or FSVR_SIDE_OPEN (top without plane)
    int32_t bottomKind;               // the same, bottom without back plane
    int32_t leftKind;
    int32_t rightKind;
    double leftLimit;                 // normalised coordinates: the domain's left edge lies at or
    double rightLimit;                // left of leftLimit, its right edge at or right of rightLimit
    double minAirHeight;              // m, open top: the domain reaches at least this high
    double bottomPosition;            // m, < 0: an open bottom edge at least this far below the
                                      // stack's bottom (the finite-element solver's default air
                                      // depth applies otherwise)
    double meshSpare;                 // read by the meshing step, not used
    double refineDensity;             // mesh-density factor of the refinement test; <= 0 counts as 1
    char lastByte;                    // merged, not read
};

// ---------------------------------------------------------------------------------------------
// Stack

// A conducting plane.
struct FSvrPlane {
    double thickness;  // m
    double sigma;      // S/m
};

// One dielectric layer.
struct FSvrLayer {
    double thickness;  // m
    double er;         // relative permittivity
    double spare;      // left 0 by the input language, for the solvers' use
    double sigma;      // S/m
    double tand;       // loss tangent
};

// The dielectric stack with its planes. layers[0] is the lowest layer; the array runs upward.
// Every record handed to TFSvrBase::SetStack holds metres (the driver's record and the engine's
// vacuum copy). The static solver keeps its own copy in micrometres (FSvrData::stackUm).
struct FSvrStack {
    int16_t layerCount;
    FSvrPlane* top;        // null: no top plane
    FSvrLayer* layers;     // layerCount entries
    FSvrPlane* substrate;  // null: none
    FSvrPlane* back;       // null: no back plane
    double length;         // line length, m; 0 when the input gives none
};

// ---------------------------------------------------------------------------------------------
// Conductors

// One conductor of the cross-section. A trapezoid's bottom runs from x1 to x1 + width at height
// z1, its top from x1 + topOffset to x1 + topOffset + topWidth at z1 + thickness.
struct FSvrConductor {
    char shape[FSVR_NAME_SIZE];  // "RECTANGLE", "TRAPEZOIDAL", "LONG", "HORI", "POLY..."
    int16_t signal;    // SIGNAL conductor: its 1-based rank among the SIGNAL conductors, in list
                       // order (that is its row + 1 in every matrix); RETURN and FLOAT: 0
    int32_t index;     // 0-based position in the conductor list (all kinds)
    double sigma;      // S/m
    double x1, y1, z1; // m; y runs along the line
    double width;      // m
    double thickness;  // m
    double topWidth;   // m (trapezoid)
    double topOffset;  // m (trapezoid)
    double yExtent;    // m, along the line
    char layer[FSVR_LAYER_SIZE];  // LAYER=
    int16_t polyCount; // vertices of a "POLY" shape
    double* polyX;     // polyCount entries (only for "POLY" shapes), m
    double* polyY;
};

// A link of the data root's conductor list. Every link holds a record; readers stop at a link
// without one.
struct FSvrCondLink {
    FSvrConductor* cond;
    FSvrCondLink* next;
};

// ---------------------------------------------------------------------------------------------
// Results

// Line parameters of one frequency point: four n x n matrices, each n row arrays of n doubles.
// n is the line count (fsvrLineCount) and is fixed when the record is made (fsvrNewRlgc); a
// solver fills rows, never changes n or reallocates, and refuses a record whose n differs from
// its own count.
struct FSvrRlgc {
    int32_t n;
    double** R;  // ohm/cm
    double** L;  // nH/cm
    double** G;  // S/cm/Hz (conductance per hertz)
    double** C;  // pF/cm
};

// The solve's result: one FSvrRlgc per frequency point.
struct FSvrResult {
    int32_t count;
    FSvrRlgc** points;  // count records, owned
    double* freqs;      // count frequencies, Hz
};

// Conductor-roughness model parameters (the GCMODEL section), handed whole to the roughness and
// dielectric models.
struct FSvrGcModel {
    double sigma;         // SIGMA, S/m
    double srms;          // SRMS, RMS roughness, micrometres
    double pw;            // PW, roughness width, micrometres
    double ph;            // PH, roughness height, micrometres
    double refFreq;       // REFFREQ, Hz
    double evalFreq;      // evaluation frequency, Hz (no key: 0)
    double nodules;       // nodule count N of the closed-form nodule model (no key: 0)
    double noduleRadius;  // nodule radius r, m (no key: 0)
    int32_t version;      // VER
};

// ---------------------------------------------------------------------------------------------
// The data root

// Bits of FSvrData::flags; the driver sets both at set-up (value 3).
constexpr uint16_t FSVR_FLAG_RESTART_NUMBERING = 1;  // cleared by the static AddConductor
constexpr uint16_t FSVR_FLAG_BUILD_LISTS = 2;        // cleared by the first static Solve

// The data root of one solve, reached through sFSvrDat (TFSvrBase.h).
struct FSvrData {
    uint16_t flags;          // FSVR_FLAG_*; the engine also writes the word as a whole
    double unitFactor;       // metres per input length unit; 0 until LINEARUNITS is applied
    int32_t* slabIds;        // static solver: one geometry id per dielectric layer
    int32_t slabIdCount;
    int32_t* condGeomIds;    // static solver: geometry id by conductor index
    int32_t condGeomIdCount;
    FSvrSettings* settings;  // the solve's settings
    FSvrStack* stackUm;      // the static solver's own stack copy, lengths in micrometres
    const FSvrStack* stackIn;  // borrowed: the driver's stack record, metres (the engine builds
                               // its vacuum copy from it)
    FSvrCondLink* conductors;  // the solvers' own copies of the conductors, in list order
    StaticSession* session;    // the run record of the solve (static solver), shared
    FSvrMeshControl* meshControl;  // owned and released by the finite-element solver
    double lengthBound;      // element-length bound, input units: 3e8 / stop frequency /
                             // unit factor, written by ANALYSIS FREQUENCY; not used by meshing
    FSvrGcModel gc;          // roughness model
    int32_t solveMode;       // no input sets it: 0
    FSvrResult* fsvrRes;     // the result record
    char* runFolder;         // owned by the driver: the solve's private folder (made under
                             // TMPDIR, removed after the solve), where every run file of the
                             // solvers goes; no trailing separator; null outside a solve
};

// ---------------------------------------------------------------------------------------------
// The static solver's session

constexpr int FSVR_MESSAGE_SIZE = 1024;

// Node of the session's geometry, centre, connection and net lists.
//   geometry, conductor:  type 0, kind 0, data 6 doubles x1, x2, y1, y2, 1.0, sigma (um, S/m)
//   geometry, dielectric: type 0, kind 1, data 6 doubles -d, d, y1, y2, er, er tand 2 pi 1000
//   centre:               type 1, data 3 doubles x, unused, y (um); id conductor index + 1
//   net:                  type 1, data 2 int32 conductor index + 1, -1; id net number
// data and data2 are std::malloc'ed blocks owned by the node (fsvrNodeDataSize gives the size).
struct GeomNode {
    int32_t type;
    void* data;
    void* data2;
    int32_t id;
    int32_t kind;
    GeomNode* next;
};

// The session of one solve: made by the static solver's Start, kept in FSvrData::session,
// released by its Release. The fields past the plane data belong to the static solver, which
// may append what its extraction needs behind resultCount.
struct StaticSession {
    char message[FSVR_MESSAGE_SIZE];  // last diagnostic, "-I- text" or "-W- text"
    int32_t status;                   // 0; -1 after an error, -2 after a warning
    char name[FSVR_NAME_SIZE];        // run name given to Start
    GeomNode* centres;
    GeomNode* connections;            // nothing fills it
    GeomNode* nets;
    int32_t** groups;                 // groupCount arrays of centre ids
    int32_t* groupSizes;
    int32_t* groupKeys;               // net numbers, ascending
    int32_t groupCount;
    int32_t layerMode;                // 1 loop ('L'), 0 partial ('P')
    GeomNode* geometry;
    int32_t nextGeomId;               // 1 after Start
    double unit;                      // metres per length unit: 1e-6
    double lineLength;                // um
    int32_t solverSelector;           // 0: inductance extraction
    double residError;
    double regridThresh;
    int32_t maxRegrid;
    double regridFrac;
    int32_t precond;                  // 0 none, 1 diagonal, 2 sparse
    double freq;                      // MHz
    char modelName[FSVR_MESSAGE_SIZE];
    int32_t points;
    double fStart;                    // Hz
    double fStop;                     // Hz
    int32_t substratePresent;
    double substrateSigma;            // S/m; 10000.0
    double substrateThickness;        // um; 760.0
    int32_t topPresent;
    double topSigma;                  // 5e7
    double topThickness;              // um; 25.0
    double topHeight;                 // um, height of the top plane's lower face
    int32_t backPresent;
    double backSigma;                 // 5e7
    double backThickness;             // um; 5.0
    cxNumber** resultRows;            // resultCount rows of resultCount values (std::malloc)
    int32_t resultKind;               // 2 complex rows, 1 also released, 0 none
    int32_t resultCount;
    // Static solver:
    int32_t groupRows;                // group arrays allocated (groupCount may be cleared to 0)
};

}  // namespace ORV

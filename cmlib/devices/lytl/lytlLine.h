// The lossy coupled-line device lytl1 .. lytl10 (a W-element): its per-instance record, the
// model loading, the DC and AC two-ports and the transient model of recursive convolutions with
// per-mode delays.
//
// Units: table values R ohm/cm, L nH/cm, G S/cm, C pF/cm; inside the frequency functions L H/cm
// and C F/cm; lengths cm, times s, conductances S. The record and its arrays come from the
// library pool; a record whose instance is destroyed is kept for the next instance of its size.
#pragma once

#include "cmlib/lines/cmLinePorts.h"
#include "cmlib/lines/cmWaveHistory.h"

struct Mif_Private;

namespace ORV {

struct cmContext;
struct integrator;
struct lcfModel;
struct RlgcSampleSet;

// The series conductance of each conductor of a short line.
constexpr double LYTL_SHORT_G = 101.0;
// Lines with a modal delay below this are short lines.
constexpr double LYTL_SHORT_DELAY = 1e-12;
// Entries of the history closer than this in time are one point.
constexpr double LYTL_SAME_TIME = 1e-14;
constexpr int LYTL_MAX_NAME = 255;

struct LossyLine {
    char askText[8];          // empty text for a simulator that asks for devPtr as a string
    int n;
    int mode;                 // 0: one unsegmented line
    int segments;             // 1
    const cmLineLayout* ports;
    char modelName[LYTL_MAX_NAME + 1];  // upper-cased
    char fileName[LYTL_MAX_NAME + 1];   // as given
    double length;            // cm
    int modelLoaded;          // the table was read and the DC set-up done
    int setupPending;         // the next transient call runs the transient set-up
    int dcSolved;             // a DC point was solved since the last transient set-up
    int shortLine;            // a modal delay below 1 ps, or no model: n series conductances
    double minDelay, maxDelay;
    double* delays;           // [n] modal delays (s)
    double* oldVolt;          // [count + 1]: an empty-text cell, then the connection voltages

    // DC two-port (nodal), kept apart from the AC and transient ones
    double** Y11;             // end admittance
    double** Y12dc;           // cross admittance
    double** YLeaky;          // Yc0 (I - H0 H0)^-1: the waves of the DC state are YLeaky v + Y12 v / 2
    int leaky;                // G(0) is not zero

    // network stamped in DC and AC (the DC two-port, or the AC one of the last AC call)
    double** Y;               // end admittance, branch form; Yi its imaginary part (AC)
    double** Yi;
    double** Y12;             // cross admittance, nodal; Y12i its imaginary part
    double** Y12i;
    double* rowSum;           // row sums of Y12 (NiFR), and its imaginary parts
    double* rowSumI;
    double* colSum;           // column sums of Y12 (FiNR), and its imaginary parts
    double* colSumI;
    double refSum, refSumI;   // sum of all entries of Y12 (NRFR carries its negative)

    // transient network
    double** Yt;              // constant term of the characteristic admittance, branch form
    double** V;               // high-frequency modal transformation and its inverse
    double** VInv;
    integrator* nHInteg;      // propagation towards the near end
    integrator* fHInteg;      // propagation towards the far end
    integrator* nYInteg;      // characteristic admittance at the near end
    integrator* fYInteg;      // characteristic admittance at the far end
    double* n1Volt;           // [n] port voltages NiNR, FiFR
    double* f1Volt;
    double* bakWave;          // [n] delayed modal waves heading for the near end and the far end
    double* fwdWave;
    double* nIBranch;         // [n] end currents of the last accepted point
    double* fIBranch;
    double* nIsrc;            // [n] history current sources of the time point evaluated
    double* fIsrc;
    double* work;             // [2n]
    cmWaveHistory history;    // near: waves that left the far end; far: waves that left the near end
    double evalT0, evalT1;    // time point whose sources nIsrc, fIsrc hold
    long long evalVersion;    // history version they were computed from (-1: none)

    RlgcSampleSet* set;       // the table as a sample list, kept for DC and AC analyses
    LossyLine* nextFree;
};

// Message lookup of the device family (codes 1000 .. 1015).
const char* lytlMessage(cmContext* ctx, int code);

// The record of a new instance (a kept one of its size when there is one); the fatal reports of
// bad parameters are made here (null then).
LossyLine* lytlCreate(int mode, int n, const char* file, const char* model, double lengthCm);
// Gives the record of a destroyed instance back for reuse, releasing its sample set.
void lytlRelease(LossyLine* line);

// Reads the table, builds the sample set and runs the DC set-up. A reader code stops the run
// with its own text (1004 .. 1011), a missing model with 1002 and then "Device status error.".
// 0, or the code reported.
int lytlLoadModel(cmContext* ctx, LossyLine* line);
// The sample set of the model of the list with the line's name. 0, 1002 (reported E) when there
// is none, 1014 (reported fatal) for another line count, 1011 for a model without points.
int lytlFindModel(LossyLine* line, cmContext* ctx, const lcfModel* list);

// Modal delays, short-line test and DC two-port. 0, or 1011.
int lytlDcSetup(LossyLine* line, cmContext* ctx);
// The DC two-port as the network to stamp.
void lytlDcNetwork(LossyLine* line);
// AC two-port at the angular frequency omega (the DC one at 0 Hz) as the network to stamp. 0,
// 1011 when the modal decomposition failed, 2 when memory ran out.
int lytlAcLoad(LossyLine* line, double omega);
// The conductance network of the analysis into the ports of the current call.
void lytlStamp(const LossyLine* line, int analysis);

// Transient set-up: the two fits (cached per table and length), the four integrators, the modal
// transformation. 0, or 1 (reported fatal).
int lytlFitIntegrators(LossyLine* line, cmContext* ctx);
// Initial state from the port voltages of the DC solution (volts by connection index; at rest
// when no DC point was solved).
void lytlTranInit(cmContext* ctx, LossyLine* line, const double* volts);
// History sources nIsrc, fIsrc of the time point t0 after the accepted point t1 (computed once
// per time point and history).
void lytlTranEvaluate(LossyLine* line, double t0, double t1);
// Commits the accepted solution of time t1 (volts by connection index; t2 the point before it):
// integrators advanced, end currents and waves recorded. Once per time: a call for a time not
// after the newest entry changes nothing.
void lytlAccept(LossyLine* line, double t1, double t2, const double* volts);

} // namespace ORV

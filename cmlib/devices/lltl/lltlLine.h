// The lossless coupled-line device lltl1 .. lltl10: its per-instance record, the model loading
// and the modal transient model (method of characteristics, mode by mode).
//
// Units: L nH/cm, C pF/cm, length cm, times s, conductances S. Every record and array comes
// from the library pool and lives until the process ends.
#pragma once

#include "cmlib/lines/cmLinePorts.h"
#include "cmlib/lines/cmWaveHistory.h"

namespace ORV {

struct cmContext;
struct lcfModel;

// The series conductance of every conductor in DC and of a short line.
constexpr double LLTL_SERIES_G = 101.0;
// Lines whose fastest mode is quicker than this are short lines.
constexpr double LLTL_SHORT_DELAY = 1e-12;
// Entries of the history closer than this in time are one point.
constexpr double LLTL_SAME_TIME = 1e-14;

struct LosslessLine {
    char askText[8];       // empty text for a simulator that asks for devPtr as a string
    int n;                 // 1 .. 10
    const cmLineLayout* ports;
    char* modelName;       // upper-cased
    char* fileName;        // as given
    double length;         // cm
    int modelLoaded;       // L and C taken from the table
    int setupPending;      // the next transient call runs the transient set-up
    int dcSolved;          // a DC point was solved since the last transient set-up
    int shortLine;         // transient: the series-conductance model
    double minDelay, maxDelay;
    double* delay;         // per mode, s
    double** L;            // nH/cm
    double** C;            // pF/cm
    // transient model (kept apart from the DC network: a DC point leaves them as they are)
    double** Y;            // characteristic admittance, branch form
    double** VInverse;     // inverse of the eigenvectors of L C
    double** YV2;          // 2 Y V, Y nodal
    double* work;          // 2n doubles
    cmWaveHistory history;
    // delayed waves and history currents of the time wavesAt (history version wavesVersion)
    double* nearWave;
    double* farWave;
    double* nearCurrent;
    double* farCurrent;
    double wavesAt;
    long long wavesVersion;
};

// Message lookup of the device family (codes 2000 .. 2017).
const char* lltlMessage(cmContext* ctx, int code);

// The record of a new instance; the fatal reports of bad parameters are made here (null then).
LosslessLine* lltlCreate(int n, const char* file, const char* model, double lengthCm);
// Reads the table the instance names and takes its L and C. A reader code stops the run with
// its own text (2005 .. 2012), a missing model with 2003. 0 or the code reported.
int lltlLoadModel(cmContext* ctx, LosslessLine* line);
// L and C of the highest frequency of the first model of the list with the line's name and
// line count. 0, or 2003 (not reported) when there is none.
int lltlTakeMatrices(LosslessLine* line, const lcfModel* list);

// Start of a DC analysis point: the next transient call sets the model up again.
void lltlDcReset(LosslessLine* line);
// Transient set-up: modal decomposition, delays and admittances, and the history started at
// time 0 from the DC solution (volts: the connection voltages of that solution, by connection
// index; the DC current of conductor k is 101 S times the voltage of NkFk). Without a DC point
// before it the line starts at rest. 0, or 2012 (reported fatal).
int lltlModalSetup(cmContext* ctx, LosslessLine* line, const double* volts);
// Commits the accepted solution of time t1 (volts by connection index) to the history: once per
// time, later calls for a time not beyond the newest entry change nothing.
void lltlCommit(LosslessLine* line, double t1, const double* volts);
// Delayed waves and history currents at time t0 (recomputed only when t0 or the history
// changed).
void lltlEvaluate(LosslessLine* line, double t0);

} // namespace ORV

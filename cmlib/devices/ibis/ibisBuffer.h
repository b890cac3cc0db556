// The switching buffers of an "ibis" instance: records, model build, switching coefficients,
// switching decisions and the pin-current law.
#pragma once

#include "cmlib/ibis/import/ibisRecords.h"
#include "cmlib/interp/interpTable.h"

namespace ORV {

struct cmContext;

enum ibisState { IBIS_UNDECIDED = 0, IBIS_HIGH = 1, IBIS_FALLING = 2, IBIS_LOW = 3, IBIS_RISING = 4 };
enum { IBIS_MAIN = 0, IBIS_SCHEDULED = 1, IBIS_SUBMODEL = 2 };
enum { IBIS_CORNER_LETTERS = 20, IBIS_CORNER_ROOM = 30, IBIS_NAME_ROOM = 255 };

// Connections in order.
enum {
    IBIS_INP, IBIS_OUT, IBIS_ENB, IBIS_CTR, IBIS_VPU, IBIS_VPD, IBIS_VPC, IBIS_VGC, IBIS_PU,
    IBIS_PD, IBIS_PC, IBIS_GC, IBIS_CONNECTIONS
};

// Pointers over the rows of a table: the first column and the chosen typ/min/max column.
struct ibisColumn {
    int count;
    double** x;
    double** y;
};

struct ibisWaveView {
    int count;
    double *V_fixture, *R_fixture, *L_fixture, *C_fixture, *R_dut, *L_dut, *C_dut;
    ibisColumn rows;
};

struct ibisIvView {
    ibisColumn pullup, pulldown, powerClamp, gndClamp, powerPulse, gndPulse;
};

// The quantities of the buffer's model at its corner.
struct ibisCornerView {
    double *Vinl, *Vinh;
    double *V_trigger_r, *V_trigger_f, *Off_delay;
    double *temperatureRange, *voltageRange, *C_comp;
    double *pullupReference, *pulldownReference, *powerClampReference, *gndClampReference;
    double *Rgnd, *Rpower, *Rac, *Cac;
    double* rampLoad;
    double *riseDv, *riseDt, *fallDv, *fallDt;
    ibisWaveView* rise[2];
    ibisWaveView* fall[2];
    ibisIvView* iv;
    int* enable;
    int* polarity;
};

struct ibisBuffer;

struct ibisScheduled {
    double riseOnDelay, riseOffDelay, fallOnDelay, fallOffDelay;
    ibisBuffer* buffer;
    ibisScheduled* next;
};

struct ibisSubmodelNode {
    int mode;  // IBIS_DRIVING, IBIS_NON_DRIVING, IBIS_ALL
    int type;  // IBIS_DYNAMIC_CLAMP, IBIS_BUS_HOLD
    ibisBuffer* buffer;
    ibisSubmodelNode* next;
};

struct ibisBuffer {
    int kind;
    int state, trialState;
    int ecl;
    int powerOn;
    int modelType;
    int riseUsage, fallUsage;
    int inputHigh, enabled;
    int trialEnabled;  // the enable as the last decision saw it
    char* modelName;
    char* fileName;
    char corner[IBIS_CORNER_ROOM + 1];
    char cornerBuilt[IBIS_CORNER_ROOM + 1];
    double start, trialStart;
    double Vinh, Vinl;
    double riseDuration, fallDuration;
    double Ku, Kd;
    double Vpu, Vpd, Vpc, Vgc;
    double V;
    double I_pu, I_pd, I_pc, I_gc, I_sum;
    double E_pu, E_pd, E_pc, E_gc;
    double G_pu, G_pd, G_pc, G_gc;
    int receiver;
    interpTable *pullup, *pulldown, *powerClamp, *gndClamp, *gndPulse, *powerPulse;
    interpTable *riseKu, *riseKd, *fallKu, *fallKd;
    ibisModelRecord* model;
    ibisSubmodelRecord* submodel;
    ibisCornerView* view;
    ibisScheduled* scheduled;
    ibisSubmodelNode* submodels;
    ibisBuffer* parent;
    // Instance state kept with the main buffer.
    double commitTime;   // t1 of the last commit (the accepted point it was made at)
    int committedOnce;
    double oldVolt[IBIS_CONNECTIONS];
    double inputs[IBIS_CONNECTIONS];  // present connection inputs
    int connected[IBIS_CONNECTIONS];
};

// Messages of the device family.
const char* ibisMessage(cmContext* ctx, int code);

// Device record of a new instance (names checked, corner string upper-cased). Null after a fatal
// report.
ibisBuffer* ibisCreateBuffer(const char* file, const char* model, const char* corner,
                             const char* power, int rampRise, int rampFall);
// Releases the tables of the buffer and of its scheduled and submodel buffers.
void ibisFreeBuffers(ibisBuffer* b);

// Model build (first DC call): import, buffer tree, corner, tables, thresholds, coefficients.
// 0, or non-zero after a fatal report.
int ibisBuildModel(cmContext* ctx, ibisBuffer* main);
int ibisLoadModelTree(cmContext* ctx, ibisBuffer* main);
int ibisPrepareBuffer(cmContext* ctx, ibisBuffer* b, solverWorkspace** ws, double*** temp, int* tempCols);
int ibisSelectCorner(cmContext* ctx, ibisBuffer* b, solverWorkspace* ws);
// The 20-letter corner string for a corner name; canonical form of a string.
void ibisCornerString(const char* name, char out[IBIS_CORNER_ROOM + 1]);
// The element of a triple a corner letter chooses.
double* ibisCornerElement(ibisTriple* t, char letter);

// Switching coefficients of both directions; 0 or the first failure.
int ibisWaveFit(ibisBuffer* b, solverWorkspace** ws, double*** temp, int* tempCols);
// Time step and count of the coefficient grid of a transition of duration d.
int ibisCoefficientGrid(double d, double* dt);
// Keeps the points where the slope changes by more than 0.5 %; returns the count kept in t, k.
int ibisCompressCoefficients(const double* time, const double* k, int n, double* tOut, double* kOut);

// Switching decisions (commit 0: trial, 1: commit); now and prev are the times of the values
// the decision sees.
void ibisDetectMain(cmContext* ctx, ibisBuffer* b, int commit, double now, double prev);
void ibisDetectScheduled(cmContext* ctx, ibisBuffer* main, ibisScheduled* s, int commit,
                         double now, double prev);
void ibisDetectSubmodel(cmContext* ctx, ibisBuffer* main, ibisSubmodelNode* s, int commit,
                        double now, double prev);
double ibisReversalOffset(ibisBuffer* b, int rising, double now);
// The commit step at the first call of a transient step.
void ibisCommitStep(cmContext* ctx, ibisBuffer* main);

// Pull-up and pull-down current at the pin voltage V with coefficients ku, kd.
double ibisPullCurrent(ibisBuffer* b, double ku, double kd, double V);
bool ibisSubmodelActive(const ibisBuffer* main, const ibisSubmodelNode* node);
// Pin current of one buffer at the present inputs (main buffer, or the node of a scheduled or
// submodel buffer); fills its currents, equivalent currents and conductances.
double ibisBufferCurrent(cmContext* ctx, ibisBuffer* main, ibisBuffer* b, void* node, double now);

} // namespace ORV

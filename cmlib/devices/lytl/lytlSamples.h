// Frequency-domain functions of the lossy line: the table as a list of samples in frequency
// (interpolated linearly between table points, held constant beyond them), each with the
// modal decomposition of Y Z, and the matrix functions derived from them: the characteristic
// admittance Yc = sqrt(Y Z)^-1 Y, the propagation H = exp(-l sqrt(Y Z)) and H with the modal
// delays taken out, Hd. Per-unit-length values: R ohm/cm, L H/cm, G S/cm, C F/cm; Z = R + jwL,
// Y = G + jwC. Samples and the set are heap memory, released with the set.
#pragma once

#include "cmlib/math/cmComplexMatrix.h"

#include <vector>

namespace ORV {

struct lcfModel;
struct DiffSample;

struct RlgcSample {
    int inList;           // part of the set's list (else a temporary sample its user releases)
    int decomposed;       // eigen, T, TInv, Y are filled
    int degenerate;       // Y zero or an eigenvalue below 1e-24 in modulus
    int failed;           // the eigen-solver gave up
    double frequency;     // Hz
    double **R, **L, **G, **C;
    cmComplex* eigen;     // [n] eigenvalues of Y Z
    cmComplex** T;        // eigenvectors of Y Z (columns) and their inverse
    cmComplex** TInv;
    cmComplex** Y;        // G + jwC
    RlgcSample* next;     // the next higher frequency
};

struct RlgcSampleSet {
    int n;
    int pointCount;       // samples in the list
    double segmentLength; // cm
    double tableLow, tableHigh;     // frequencies of the table's first and last points
    std::vector<double> tableKey;   // n, the point count, then each point's frequency and R, L, G, C
    double* delays;       // [n] modal delays of the last real decomposition of C L (s)
    cmComplex** Thf;      // its eigenvectors (zero imaginary parts) and their inverse
    cmComplex** ThfInv;
    cmComplex **Z, **H, **Hd, **Yc;
    // work
    int* perm;
    double *wr, *wi, *d;
    double **w1, **w2, **w3, **D, **out;
    cmComplex **c1, **c2;
    cmComplex* s;
    RlgcSample* first;
    RlgcSample* last;
};

enum { LYTL_MODE_DC = 0, LYTL_MODE_PROPAGATION = 1, LYTL_MODE_ADMITTANCE = 2 };
enum { LYTL_REAL_DELAY = 0, LYTL_REAL_ADMITTANCE = 1, LYTL_REAL_EXP = 2 };

// The sample set of a table model with points (one in-list sample per point, L and C converted
// to H/cm and F/cm). Null when memory ran out (reported fatal with "RLGC matrix" or "RLGC
// sample").
RlgcSampleSet* lytlSampleSetCreate(const lcfModel* model, double segmentLength);
void lytlSampleSetRelease(RlgcSampleSet** set);

// The sample at f (Hz), decomposed: a sample of the list within 1e-15 Hz, else an interpolated
// or held one, inserted into the list when insert is set (else temporary: release it with
// lytlSampleRelease). Null when memory ran out (reported fatal with "RLGC sample").
RlgcSample* lytlSample(RlgcSampleSet* set, double f, int insert);
// Releases a temporary sample (samples of the list stay).
void lytlSampleRelease(RlgcSampleSet* set, RlgcSample* sample);

// Modes 0 and 1: set->H; mode 1 also set->Hd = Thf diag(exp(j w tau)) Thf^-1 H (mode 0: Hd = H);
// modes 0 and 2: set->Yc. 0, or 1011 (a root with negative real part, an eigen-solver that gave
// up).
int lytlModalFunctions(RlgcSampleSet* set, RlgcSample* sample, int n, int mode);
// Real matrix functions through the eigen-decomposition of M = P Q (real and not negative
// eigenvalues required): LYTL_REAL_DELAY out = sqrt(M) x, and with a receiver its delays
// sqrt(lambda) x and high-frequency modal matrices; LYTL_REAL_ADMITTANCE out = P^-1 sqrt(M);
// LYTL_REAL_EXP out = exp(sqrt(M) x). 0, or 1011.
int lytlModalReal(RlgcSampleSet* set, double* const* P, double* const* Q, double** out, double x,
                  int kind, RlgcSampleSet* receiver);

// out = T diag(fn(lambda_i)) T^-1 for M = T diag(lambda) T^-1 (real and not negative eigenvalues
// required; M is destroyed). 0, or 1011.
int lytlRealFunction(RlgcSampleSet* set, double** M, double (*fn)(double), double** out);

// Samplers of the difference-model fit (user data: the set): the real part of Yc and of Hd at f.
// 0, 1011, or 2 when memory ran out.
int lytlAdmittanceSampler(void* set, double f, int mode, DiffSample** node);
int lytlPropagationSampler(void* set, double f, int mode, DiffSample** node);

} // namespace ORV

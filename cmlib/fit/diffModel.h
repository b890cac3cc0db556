// Difference model: a frequency-dependent n x n real matrix H(f), known through a sampling
// function, fitted as a constant plus real rational terms that share one set of corner
// frequencies wc_k (Hz):
//
//   H_ij(f) = A0_ij + sum_k Ai_ij[k] B_k(f),
//   first order  B_k(f) = 1 / (1 + (f / wc_k)^2),
//   second order B_k(f) = (1 - h^2) / ((1 - h^2)^2 + 4 zeta^2 h^2),  h = f / wc_k.
//
// The corners are chosen on the samples' trace values by least squares with an adaptive pole
// search that runs until the correlation of sampled and fitted traces reaches a target; every
// element is then fitted with the same corners. The model meets every element's 0 Hz sample
// exactly. Records are heap memory owned through a holder slot of the caller.
#pragma once

#include <cstdio>

namespace ORV {

// One sample of H. Nodes and their matrices are made by diffSampleNew and freed by the model.
struct DiffSample {
    double freq;        // Hz (0 for the zero-frequency sample)
    double trace;       // steers the pole search (the samplers store the diagonal's sum)
    double** values;    // n x n
    DiffSample* next;   // next sample of the sweep list
};

// Least-squares workspace: rows = sample count, columns grown as poles are added.
struct DiffFitWork {
    int capacity;       // allocated columns
    int rows;
    double* rhsVec;     // [rows] the sampled quantity
    double* ansVec;     // [capacity] constant term, then one coefficient per basis column
    double* fitted;     // [rows] fitted values of the last evaluation
    double* singular;   // [capacity] singular values of the last decomposition
    double** lhsMtx;    // rows x capacity: column 0 ones, column k + 1 basis k; row 0 ones
    double** U;         // rows x capacity
    double** V;         // capacity x capacity
};

struct DiffModel {
    int order;          // K: corner frequencies in use (K + 1 <= N)
    int sampleCount;    // N: samples of the sweep list, the zero-frequency one included
    int size;           // n
    int* poleOrder;     // [N] indexes into wc in ascending frequency
    double* wc;         // [N] corner frequencies (Hz), the first K in use
    double* sampleFreq; // [N] frequencies of the sweep list, in list order
    double*** ai;       // ai[i][j][k], k < K
    int* secondOrder;   // absent or not 1: first order; cleared to 0 by a failed second-order fit
    double* damping;    // zeta of the second-order basis
    DiffSample* finalSample;  // the high-frequency sample; after the fit its values hold A0
    DiffSample* samples;      // zero-frequency sample first, then the sweep ascending
    DiffFitWork* work;
    double correlation; // correlation of sampled and fitted traces with the final poles
};

// Mode of a sampler call.
enum { DIFF_SAMPLE_DC = 0, DIFF_SAMPLE_FINAL = 1, DIFF_SAMPLE_SWEEP = 2 };

// Sampler: fills *slot (made with diffSampleNew when it is null) with the frequency, the trace
// and the n x n matrix at freq (Hz). 0 on success; anything else aborts the fit.
typedef int (*DiffSampler)(void* user, double freq, int mode, DiffSample** slot);

// A zeroed node with its n x n matrix (null, reported fatal, without memory).
DiffSample* diffSampleNew(int n);

// Fits the model in *holder (made, or replaced when its size differs from n) over [fmin, fmax]
// Hz with the correlation target threshold. 0; the first non-zero sampler result; or 2 when
// memory ran out (reported fatal with "difference model").
int diffModelFit(DiffSampler sampler, void* user, double fmin, double fmax, int n,
                 double threshold, DiffModel** holder);
// Frees the model, its arrays, workspace and sample nodes, and empties the slot.
void diffModelFree(DiffModel** holder);

// Steps of the fit, for callers that build their own sample list (samples, sampleCount and
// sampleFreq set): the workspace (0, or 2 without memory), the starting pole, the pole search and
// the element coefficients.
int diffModelCreateWork(DiffModel* model);
void diffModelSeedPoles(DiffModel* model);
void diffModelIterate(DiffModel* model, double threshold);
void diffModelCoefficients(DiffModel* model);
// Adds a corner near x (x itself unless a corner is already there: then half the lowest, five
// times the highest, or a mean of the neighbours), fills its basis column: 0, or -1 when the
// neighbours are closer than 0.02 decade (or memory ran out).
int diffModelAddPole(DiffModel* model, double x);

// The sweep of the fit up to fstop: 1 kHz, then three points a decade from 10 kHz (the decade
// points exact), the last pulled onto 1.001 fstop. Fills sampleFreq[1..]; returns 0 or the
// sampler's result.
int diffModelSweep(DiffModel* model, DiffSampler sampler, void* user, double fstop);

// Frequency of the high-frequency sample for a band reaching fmax (Hz).
double diffModelFinalFrequency(double fmax);

// Basis term k at f.
double diffModelBasis(const DiffModel* model, int k, double f);
// Fitted H_ij(f).
double diffModelValue(const DiffModel* model, int i, int j, double f);

// Diagnostic text of the model into the file at path; with a plot prefix also one file
// "<prefix><i><j>.plt" per element of sampled and fitted values. False when a file cannot be
// written.
bool diffModelDump(const DiffModel* model, const char* path, const char* plotPrefix);

}  // namespace ORV

// Terminals and connections shared by the coupled-line devices: n signal conductors with near
// ends N0..N(n-1), far ends F0..F(n-1) and the references NR, FR; one two-terminal conductance
// port ("gd") per unordered pair of these 2n + 2 terminals, in a fixed order:
//   NiNR, NiNj (j > i) for each i; FiFR, FiFj likewise; for each i NiFi, NiFR, FiNR, then NiFj
//   and NjFi for j > i; last NRFR.
#pragma once

#include "cmlib/core/cmDevice.h"

#include <vector>

namespace ORV {

constexpr int CM_LINE_MAX = 10;

// Terminal codes of cmLinePairIndex: CM_TERM_N + i is Ni, CM_TERM_F + i is Fi.
constexpr int CM_TERM_N = 1000;
constexpr int CM_TERM_F = 2000;
constexpr int CM_TERM_NR = -1000;
constexpr int CM_TERM_FR = -2000;

// Connection indices of the n-line devices (-1 where a pair does not exist).
struct cmLineLayout {
    int n;
    int count;                               // (2n + 2)(2n + 1) / 2
    int nearRef[CM_LINE_MAX];                // NiNR
    int farRef[CM_LINE_MAX];                 // FiFR
    int series[CM_LINE_MAX];                 // NiFi
    int nearToFarRef[CM_LINE_MAX];           // NiFR
    int farToNearRef[CM_LINE_MAX];           // FiNR
    int nearPair[CM_LINE_MAX][CM_LINE_MAX];  // NiNj, i < j
    int farPair[CM_LINE_MAX][CM_LINE_MAX];   // FiFj, i < j
    int cross[CM_LINE_MAX][CM_LINE_MAX];     // NiFj, i != j
    int refPair;                             // NRFR
};

// The layout of the n-line devices (1 <= n <= CM_LINE_MAX), made once; null for any other n.
const cmLineLayout* cmLineLayoutOf(int n);
// Name of connection k of the n-line devices ("N0NR", ...), or null.
const char* cmLineConnectionName(int n, int k);
// Index of the connection named by the two terminals joined in the given order, or -1.
int cmLinePairIndex(int n, int a, int b);
// Nodal admittance matrix to branch form in place, and back (the conversion is its own inverse):
// off-diagonal entries negated (the branch NiNj carries -Y(i, j)), each diagonal entry the sum
// of its row (the branch NiNR).
void cmLineBranchForm(double** Y, int n);
// Connection descriptors for cmRegisterDevice: every pair an inout "gd" port, scalar, not
// nullable.
std::vector<cmConnDesc> cmLineConnections(int n);

} // namespace ORV

// Wave history of a transmission line: per accepted time point two vectors of n modal wave
// values (the waves heading for the near end and for the far end), kept in a ring that grows
// from the pool, with one search cursor per mode so that the delayed values of a run whose
// times advance are found in constant time.
#pragma once

namespace ORV {

struct cmPool;

struct cmWaveHistory {
    int n;             // values per vector (modes)
    int capacity;      // entries the ring holds
    long long first;   // sequence number of the oldest entry
    long long last;    // sequence number of the newest entry (last < first: empty)
    double* time;      // [capacity] seconds
    double* near;      // [capacity][n]
    double* far;       // [capacity][n]
    long long* cursor; // [n] sequence number of the older bracket found last
    long long version; // changes whenever an entry is added or removed
    cmPool** pool;
};

// An empty history of n modes with room for capacity entries, from the pool. 0, or 1 when the
// pool is exhausted.
int cmWaveHistoryInit(cmWaveHistory* h, int n, int capacity, cmPool** pool);
// Drops every entry.
void cmWaveHistoryClear(cmWaveHistory* h);
int cmWaveHistoryCount(const cmWaveHistory* h);
double cmWaveHistoryNewestTime(const cmWaveHistory* h);  // -inf when empty
// Adds an entry at time t (later than the newest) and points near/far at its vectors, which the
// caller fills. 0, or 1 when the ring could not grow (nothing added).
int cmWaveHistoryPush(cmWaveHistory* h, double t, double** near, double** far);
// Entry k, 0 the oldest.
double cmWaveHistoryTime(const cmWaveHistory* h, int k);
const double* cmWaveHistoryNear(const cmWaveHistory* h, int k);
const double* cmWaveHistoryFar(const cmWaveHistory* h, int k);
// Removes the entries older than the newest entry whose time is below limit (that one stays,
// as the lower bracket of the oldest interpolation still needed).
void cmWaveHistoryPrune(cmWaveHistory* h, double limit);
// Values of mode i at time s. s < 0, a single entry, or no entry but the newest at or before s:
// the oldest entry's values. Otherwise the older bracket is the newest entry other than the
// newest of all whose time is not after s, the newer bracket its successor, and the values are
// interpolated linearly between them (extrapolated from the newest two when s lies beyond the
// newest entry); brackets of one time give the newer one's values. Empty history: 0.
void cmWaveHistoryAt(cmWaveHistory* h, int i, double s, double* near, double* far);

} // namespace ORV

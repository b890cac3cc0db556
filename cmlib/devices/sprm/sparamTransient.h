// Transient model of the S-parameter block in the wave domain. With u = v / sqrt(z) and
// w = sqrt(z) i per port, the incident and reflected waves are a = (u + w) / 2, b = (u - w) / 2,
// and b(t) = h[0] a(t) + r(t), where r is the convolution of the past incident waves with the
// impulse weights h[1..N-1] (h[t] applies t impulse intervals back). Solved for the currents:
//
//   i = G v + W r,  G = Z^-1/2 (I + H0)^-1 (I - H0) Z^-1/2,  W = -2 Z^-1/2 (I + H0)^-1.
//
// The incident waves are sampled on the grid t = q dt by interpolating between accepted time
// points (committed once, when the simulator moves past them); between grid points r follows
// the straight line between the convolutions at the interval's ends, so the model is the
// causal continuous-time system with the weights h at lags q dt. An element with a shift s
// (0 < s < dt) has its weights from lag 1 on at lags q dt + s: its convolution is read s later
// on that line, so that a delay between grid points stays a delay. The convolution runs on the
// deviations from the waves at the start, which are weighted with the DC response S0 instead,
// so that a constant excitation reproduces the DC solution exactly.
#pragma once

#include "cmlib/devices/sprm/sparamConvolver.h"
#include "cmlib/devices/sprm/sparamData.h"

#include <vector>

namespace ORV {

class TSparamEngine {
public:
    // From the data's impulse responses and first-point real parts, the port voltages v of the
    // operating point and the time t (s) at which the transient starts. False when I + H0 or
    // I + S0 is singular or the convolution cannot be set up.
    bool Setup(const SparamData& data, const double* v, double t,
               TSparamConvolver::EMethod method = TSparamConvolver::METHOD_AUTO);

    // A call at time t0 whose previous accepted time point is t1, with the port voltages v:
    // commits t1 the first time it is seen, then gives the history currents W r(t0).
    void Advance(double t0, double t1, const double* v);

    int Ports() const { return mPorts; }
    // Impulse interval (s).
    double Interval() const { return mDt; }
    // G (row-major n x n) and the history currents of the last Advance (n values, and their
    // negated sum at n).
    const std::vector<double>& Conductance() const { return mG; }
    const std::vector<double>& HistoryCurrent() const { return mHistory; }
    const std::vector<double>& Incident0() const { return mA0; }
    // The latest committed time (s), grid index and port currents there.
    double CommittedTime() const { return mCommitted; }
    long long GridIndex() const { return mGrid; }
    const std::vector<double>& PortCurrent() const { return mCurrent; }
    // The first grid time after t (a point within 1e-6 of an interval counts as reached).
    double NextGridTime(double t) const;

private:
    void Commit(double t1, const double* v);
    // W c + W r(t) into out (n values), r_i the sum of port i's channels read on their lines.
    void HistoryAt(double t, double* out) const;

    int mPorts = 0;
    double mDt = 0.0;
    std::vector<double> mRootZ;           // sqrt z
    std::vector<double> mG, mW;           // n x n
    std::vector<double> mA0;              // incident waves at the start
    std::vector<double> mWc;              // W times the DC term sum_k (S0_ik - h_ik[0]) a0_k
    // Channels of the convolution: the unshifted pairs of a port together, each shifted pair
    // alone. Their port, shift (in intervals) and values R(K - 1), R(K), R(K + 1).
    std::vector<int> mChanPort;
    std::vector<double> mChanShift;
    std::vector<double> mRBefore, mRNow, mRNext;
    std::vector<size_t> mShifted;                // the shifted channels
    std::vector<double> mWPlainNow, mWPlainNext;  // W times the unshifted channels at K, K + 1
    std::vector<double> mHistory;         // n + 1
    std::vector<double> mCurrent;         // port currents at the committed time
    std::vector<double> mWave;            // incident waves at the committed time
    std::vector<double> mScratch, mScratch2;
    std::vector<double> mWr;              // the unshifted channels' sums per port
    double mCommitted = 0.0;
    long long mGrid = 0;                  // K: the last grid sample pushed
    TSparamConvolver mConv;
};

} // namespace ORV

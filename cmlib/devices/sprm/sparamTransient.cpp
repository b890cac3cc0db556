/*
 * Steps a sampled S-parameter block through a transient as a conductance matrix plus a history
 * current per port. Setup solves the DC waves, folds sample 0 of each impulse response into the
 * matrix and gives the later samples to the convolver, so the history up to the next grid point
 * needs past waves alone. Advance commits a solution once time has moved on, then evaluates the
 * history at the time asked for. Setup must succeed first, and committed time only goes forward.
 */
#include "cmlib/devices/sprm/sparamTransient.h"

#include "cmlib/devices/sprm/sparamNetwork.h"
#include "cmlib/math/cmMatrix.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

constexpr double kGridSlack = 1e-6;  // of an interval: a time this close to a grid point is on it

// x and y must not overlap: y is written while x is still read.
void multiply(const std::vector<double>& A, const double* x, double* y, int n)
{
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += A[size_t(i) * size_t(n) + size_t(j)] * x[j];
        y[i] = s;
    }
}

} // namespace

bool TSparamEngine::Setup(const SparamData& data, const double* v, double t,
                          TSparamConvolver::EMethod method)
{
    const int n = data.portCount;
    const int N = data.fftLength / 2;
    if (n < 1 || N < 2 || !(data.timeStep > 0.0))
        return false;
    mPorts = n;
    mDt = data.timeStep * 1e-9;
    mRootZ = sparamRootImpedances(data);
    const size_t nn = size_t(n) * size_t(n);

    // S0 as the DC network has it; H0 scaled too when I + H0 is (nearly) singular.
    std::vector<double> S0 = sparamFirstPointScattering(data), H0(nn), M;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            H0[size_t(i) * size_t(n) + size_t(j)] = data.at(i, j).impulse[0];
    if (!sparamCayleyInverse(H0, n, M))
        return false;
    // With u = v / sqrt(z) = a + b and b = H0 a + c, the port currents are G v + W c. One 50 ohm
    // port with H0 = 0 gets G = 1/50 = 0.02 and W = -2/sqrt(50) = -0.283.
    mG.assign(nn, 0.0);
    mW.assign(nn, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;  // [(I + H0)^-1 (I - H0)]_ij
            for (int k = 0; k < n; ++k)
                s += M[size_t(i) * size_t(n) + size_t(k)] *
                     ((k == j ? 1.0 : 0.0) - H0[size_t(k) * size_t(n) + size_t(j)]);
            mG[size_t(i) * size_t(n) + size_t(j)] = s / (mRootZ[size_t(i)] * mRootZ[size_t(j)]);
            mW[size_t(i) * size_t(n) + size_t(j)] = -2.0 / mRootZ[size_t(i)] * M[size_t(i) * size_t(n) + size_t(j)];
        }

    std::vector<double> P;
    if (!sparamCayleyInverse(S0, n, P))
        return false;
    std::vector<double> u(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        u[size_t(i)] = v[i] / mRootZ[size_t(i)];
    mA0.assign(static_cast<size_t>(n), 0.0);
    multiply(P, u.data(), mA0.data(), n);

    // The convolver is fed only deviations from mA0, so this constant adds what the steady waves
    // reflect through the later samples: S0 mA0 less the H0 part already in G.
    std::vector<double> c(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            c[size_t(i)] += (S0[size_t(i) * size_t(n) + size_t(k)] - H0[size_t(i) * size_t(n) + size_t(k)]) *
                            mA0[size_t(k)];
    mWc.assign(static_cast<size_t>(n), 0.0);
    multiply(mW, c.data(), mWc.data(), n);

    // The + 1 skips sample 0, which G carries; the order of the pairs must match PairIndex.
    std::vector<const double*> filters;
    for (int i = 0; i < n; ++i)
        for (int k = i; k < n; ++k)
            filters.push_back(data.at(i, k).impulse.data() + 1);
    TSparamConvolver::TChannels channels;
    mChanPort.clear();
    mChanShift.clear();
    for (int i = 0; i < n; ++i) {
        std::vector<TSparamConvolver::TTerm> plain;
        for (int k = 0; k < n; ++k) {
            const TSparamConvolver::TTerm term{k, TSparamConvolver::PairIndex(n, i, k)};
            const double shift = data.at(i, k).shift / data.timeStep;
            // A fractional shift is applied when the channel's sum is read, so terms of different
            // shifts cannot share a sum.
            if (shift > 0.0 && shift < 1.0) {
                channels.push_back({term});
                mChanPort.push_back(i);
                mChanShift.push_back(shift);
            } else {
                plain.push_back(term);
            }
        }
        if (!plain.empty()) {
            channels.push_back(plain);
            mChanPort.push_back(i);
            mChanShift.push_back(0.0);
        }
    }
    if (!mConv.InitChannels(n, N - 1, filters, channels, method))
        return false;
    const size_t C = channels.size();
    mRBefore.assign(C, 0.0);
    mRNow.assign(C, 0.0);
    mRNext.assign(C, 0.0);
    mScratch.assign(static_cast<size_t>(n), 0.0);
    mScratch2.assign(static_cast<size_t>(n), 0.0);
    mWr.assign(static_cast<size_t>(n), 0.0);
    mWPlainNow.assign(static_cast<size_t>(n), 0.0);
    mWPlainNext.assign(static_cast<size_t>(n), 0.0);
    mShifted.clear();
    for (size_t c = 0; c < C; ++c)
        if (mChanShift[c] != 0.0)
            mShifted.push_back(c);
    mHistory.assign(static_cast<size_t>(n) + 1, 0.0);
    mGrid = (long long)std::floor(t / mDt + kGridSlack);
    mCommitted = t;
    mWave = mA0;
    mCurrent.assign(static_cast<size_t>(n), 0.0);
    multiply(mG, v, mCurrent.data(), n);
    for (int i = 0; i < n; ++i)
        mCurrent[size_t(i)] += mWc[size_t(i)];
    Advance(t, t, v);
    return true;
}

double TSparamEngine::NextGridTime(double t) const
{
    return (std::floor(t / mDt + kGridSlack) + 1.0) * mDt;
}

// Interpolates between the sums for grid points mGrid and mGrid + 1; the unshifted ones already
// carry W from Commit.
void TSparamEngine::HistoryAt(double t, double* out) const
{
    // Beyond the next grid point (a step the simulator did not end on it) the line goes on.
    const double phi = std::min(2.0, std::max(0.0, t / mDt - double(mGrid)));
    const int n = mPorts;
    for (int i = 0; i < n; ++i)
        out[i] = mWc[size_t(i)] + (1.0 - phi) * mWPlainNow[size_t(i)] + phi * mWPlainNext[size_t(i)];
    // each shifted channel read its shift later on its line, through its port's column of W
    for (size_t c : mShifted) {
        // With shift 0.25, phi 0.75 reads halfway from mRNow to mRNext; phi 0.1 gives -0.15, 15 %
        // of the way back to mRBefore.
        const double at = phi - mChanShift[c];
        const double r = at >= 0.0 ? mRNow[c] + at * (mRNext[c] - mRNow[c]) : mRNow[c] + at * (mRNow[c] - mRBefore[c]);
        const int port = mChanPort[c];
        for (int i = 0; i < n; ++i)
            out[i] += mW[size_t(i) * size_t(n) + size_t(port)] * r;
    }
}

// The history at t1 must be read before the loop moves the grid; hist then serves as the buffer
// for the pushed samples.
void TSparamEngine::Commit(double t1, const double* v)
{
    const int n = mPorts;
    double* hist = mScratch.data();
    HistoryAt(t1, hist);
    multiply(mG, v, mCurrent.data(), n);
    std::vector<double>& a1 = mScratch2;
    for (int i = 0; i < n; ++i) {
        mCurrent[size_t(i)] += hist[i];
        a1[size_t(i)] = 0.5 * (v[i] / mRootZ[size_t(i)] + mRootZ[size_t(i)] * mCurrent[size_t(i)]);
    }
    const double slack = kGridSlack * mDt;
    while (double(mGrid + 1) * mDt <= t1 + slack) {
        const double at = double(mGrid + 1) * mDt;
        // Waves run linearly between commits: from 2.5 to 4.5 intervals, points 3 and 4 get
        // weights 0.25 and 0.75. Advance's test keeps the divisor above zero.
        const double w = std::min(1.0, std::max(0.0, (at - mCommitted) / (t1 - mCommitted)));
        for (int k = 0; k < n; ++k)
            hist[k] = mWave[size_t(k)] + w * (a1[size_t(k)] - mWave[size_t(k)]) - mA0[size_t(k)];
        // The oldest buffer ends up as mRNext for Push to fill. The taps start at sample 1, so the
        // wave at one grid point yields the sum for the next.
        mRBefore.swap(mRNow);
        mRNow.swap(mRNext);
        mConv.Push(hist, mRNext.data());
        // W times the unshifted channels' sums per port
        double* r = mWr.data();
        for (int i = 0; i < n; ++i)
            r[i] = 0.0;
        for (size_t c = 0; c < mChanPort.size(); ++c)
            if (mChanShift[c] == 0.0)
                r[mChanPort[c]] += mRNext[c];
        mWPlainNow.swap(mWPlainNext);
        multiply(mW, r, mWPlainNext.data(), n);
        ++mGrid;
    }
    mCommitted = t1;
    mWave = a1;
}

// Here v belongs to t1, while t0 is where the history is wanted. Repeating a call with the same t1
// does not commit again, so t0 may vary freely; a commit is not undone.
void TSparamEngine::Advance(double t0, double t1, const double* v)
{
    if (t1 > mCommitted + kGridSlack * mDt)
        Commit(t1, v);
    HistoryAt(t0, mHistory.data());
    double sum = 0.0;
    for (int i = 0; i < mPorts; ++i)
        sum += mHistory[size_t(i)];
    // The extra entry balances the ports, so that all the history currents add up to zero.
    mHistory[size_t(mPorts)] = -sum;
}

} // namespace ORV

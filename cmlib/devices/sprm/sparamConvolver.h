// Streaming multi-port FIR convolution of the S-parameter block's history: one input sample per
// port and impulse interval, out_i = sum_k sum_l g_ik[l] x_k[q - l] with g_ik = g_ki, or, in
// general, one output per channel, each summing the terms it names (a filter on a port's
// input). Directly
// over per-port rings of the last T inputs, or partitioned: the first B taps directly, the rest
// by overlap-save over blocks of B with the filter spectra of every pair computed once and a
// delay line of input spectra, so that a push costs about 2 B + 8 T / B operations per pair.
#pragma once

#include "foundation/fft/FftwPlans.h"

#include <complex>
#include <vector>

namespace ORV {

class TSparamConvolver {
public:
    enum EMethod { METHOD_AUTO, METHOD_DIRECT, METHOD_PARTITIONED };
    // Filter number filter applied to the input of port.
    struct TTerm {
        int port, filter;
    };
    typedef std::vector<std::vector<TTerm>> TChannels;

    // taps(i, k) gives the T taps of the pair i <= k; one channel per port i, summing the pairs
    // (i, k) over k. False without memory or FFTW plan.
    template <class Taps>
    bool Init(int ports, int taps, Taps filter, EMethod method = METHOD_AUTO)
    {
        std::vector<const double*> f;
        for (int i = 0; i < ports; ++i)
            for (int k = i; k < ports; ++k)
                f.push_back(filter(i, k));
        TChannels channels(static_cast<size_t>(ports));
        for (int i = 0; i < ports; ++i)
            for (int k = 0; k < ports; ++k)
                channels[size_t(i)].push_back({k, PairIndex(ports, i, k)});
        return InitChannels(ports, taps, f, channels, method);
    }
    // The filters (T taps each) and the channels' terms.
    bool InitChannels(int ports, int taps, const std::vector<const double*>& filters, const TChannels& channels,
                      EMethod method = METHOD_AUTO);
    // Pushes x[k] (one per port) and gives out[c] of every channel for the newest sample.
    void Push(const double* x, double* out);
    // The filter number of the pair i, k (i <= k counted row by row) among n ports.
    static int PairIndex(int n, int i, int k)
    {
        const int a = i <= k ? i : k, b = i <= k ? k : i;
        return a * n - a * (a - 1) / 2 + (b - a);
    }
    // History back to zeros.
    void Reset();

    bool Partitioned() const { return mBlock > 0; }
    int BlockSize() const { return mBlock; }
    int Taps() const { return mTaps; }
    int Channels() const { return int(mChannels.size()); }
    // Block size of the partitioned form for T taps (0: direct is cheaper).
    static int ChooseBlock(int taps);

private:
    void StartBlock();

    TChannels mChannels;
    int mPorts = 0;
    int mTaps = 0;
    int mBlock = 0;        // B; 0 in the direct form
    int mHead = 0;         // taps done directly (T, or B)
    int mParts = 0;        // P tail partitions of B taps
    int mBins = 0;         // B + 1
    long long mCount = 0;  // samples pushed
    // Reversed head taps per filter, mHead each.
    std::vector<double> mHeadTaps;
    // Per port: the last mHead inputs twice over (a contiguous window at any position).
    std::vector<double> mRing;
    int mRingPos = 0;
    // Partitioned form: per filter and partition the spectrum (split real and imaginary parts),
    // per port the last two input blocks, the delay line of input spectra (P per port), and the
    // tail outputs of the current block per channel.
    std::vector<double> mSpecRe, mSpecIm;
    std::vector<double> mBlocks;       // per port 2B: the previous block, then the current
    std::vector<double> mLineRe, mLineIm;
    int mLinePos = 0;
    std::vector<double> mTail;         // per channel B
    TFftBuffer<double> mReal;          // 2B
    TFftBuffer<std::complex<double>> mSpec;  // B + 1
    std::vector<double> mAccRe, mAccIm;
    TFftwPlanUser mPlans;
};

} // namespace ORV

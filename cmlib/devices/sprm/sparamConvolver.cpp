/*
 * Convolves the ports' input streams with FIR filters, one output per channel and pushed sample.
 * InitChannels comes first: it copies the filters, head taps reversed in time and later taps as
 * spectra, so the caller's arrays are not needed afterwards. Push stores a sample per port and
 * sums the head taps directly; in the partitioned form it calls StartBlock once per B samples,
 * before storing, to compute the tail outputs of the next B samples in advance. Both rely on
 * mCount, mRingPos and mLinePos moving together, which is why Reset sets all three back.
 */
#include "cmlib/devices/sprm/sparamConvolver.h"

#include <algorithm>
#include <cmath>

namespace ORV {

namespace {

// Four separate sums let the compiler use vector instructions, at the price of an order of
// additions, and so last bits, other than a plain loop's. The arrays must not overlap
// (__restrict).
double dot(const double* __restrict a, const double* __restrict b, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int l = 0;
    for (; l + 4 <= n; l += 4) {
        s0 += a[l] * b[l];
        s1 += a[l + 1] * b[l + 1];
        s2 += a[l + 2] * b[l + 2];
        s3 += a[l + 3] * b[l + 3];
    }
    for (; l < n; ++l)
        s0 += a[l] * b[l];
    return (s0 + s1) + (s2 + s3);
}

// acc += g * x over the bins, real and imaginary parts apart.
void multiplyAdd(double* __restrict accRe, double* __restrict accIm, const double* __restrict gRe,
                 const double* __restrict gIm, const double* __restrict xRe,
                 const double* __restrict xIm, int bins)
{
    for (int b = 0; b < bins; ++b) {
        accRe[b] += gRe[b] * xRe[b] - gIm[b] * xIm[b];
        accIm[b] += gRe[b] * xIm[b] + gIm[b] * xRe[b];
    }
}

} // namespace

// The cost 2 B + 8 T / B is least at B = 2 sqrt(T), and the power of two nearest to that on a log
// scale is taken. For T = 1024 the best is 64: b goes from 32 to 64 and stops, as 128 lies further
// off.
int TSparamConvolver::ChooseBlock(int taps)
{
    if (taps < 256)
        return 0;
    const double best = 2.0 * std::sqrt(double(taps));
    int b = 32;
    while (b * 2 <= 4096 && std::fabs(std::log2(b * 2.0 / best)) < std::fabs(std::log2(b / best)))
        b *= 2;
    return b < taps ? b : 0;
}

bool TSparamConvolver::InitChannels(int ports, int taps, const std::vector<const double*>& filters,
                                    const TChannels& channels, EMethod method)
{
    mPorts = ports;
    mTaps = taps;
    mChannels = channels;
    const int pairs = int(filters.size());
    mBlock = method == METHOD_DIRECT ? 0 : ChooseBlock(taps);
    // A partitioned form asked for by name also serves short filters: the power of two at or below
    // sqrt(taps), but at least 8. 100 taps give 8.
    if (method == METHOD_PARTITIONED && mBlock == 0 && taps > 16)
        mBlock = std::max(8, 1 << int(std::floor(std::log2(std::sqrt(double(taps))))));
    if (mBlock >= taps)
        mBlock = 0;
    mHead = mBlock > 0 ? mBlock : taps;
    mHeadTaps.assign(size_t(pairs) * size_t(mHead), 0.0);
    // Tap 0 goes last, so that a plain dot product with a window running from the oldest to the
    // newest sample is the convolution sum.
    for (int p = 0; p < pairs; ++p)
        for (int l = 0; l < mHead && l < taps; ++l)
            mHeadTaps[size_t(p) * size_t(mHead) + size_t(mHead - 1 - l)] = filters[size_t(p)][l];
    mRing.assign(size_t(ports) * 2 * size_t(mHead), 0.0);
    mRingPos = 0;
    mCount = 0;
    if (mBlock == 0)
        return true;

    const int B = mBlock;
    // Rounded up, so a last partition may be partly filled: 1000 taps with B = 64 leave 936 for
    // the tail, in 15 partitions.
    mParts = (taps - B + B - 1) / B;
    mBins = B + 1;
    if (!mReal.Reserve(2 * size_t(B)) || !mSpec.Reserve(size_t(mBins)))
        return false;
    const size_t specSize = size_t(pairs) * size_t(mParts) * size_t(mBins);
    mSpecRe.assign(specSize, 0.0);
    mSpecIm.assign(specSize, 0.0);
    for (int p = 0; p < pairs; ++p)
        for (int q = 0; q < mParts; ++q) {
            // Partition q holds taps B + qB onwards in the first half and zeros in the second; the
            // zeros keep the circular convolution of length 2B from wrapping into the outputs
            // used.
            for (int l = 0; l < 2 * B; ++l) {
                const int tap = B + q * B + l;
                mReal[size_t(l)] = l < B && tap < taps ? filters[size_t(p)][tap] : 0.0;
            }
            if (!gFftwR2C(2 * B, mReal.Data(), mSpec.Data()))
                return false;
            const size_t at = (size_t(p) * size_t(mParts) + size_t(q)) * size_t(mBins);
            for (int b = 0; b < mBins; ++b) {
                mSpecRe[at + size_t(b)] = mSpec[size_t(b)].real();
                mSpecIm[at + size_t(b)] = mSpec[size_t(b)].imag();
            }
        }
    mBlocks.assign(size_t(ports) * 2 * size_t(B), 0.0);
    mLineRe.assign(size_t(ports) * size_t(mParts) * size_t(mBins), 0.0);
    mLineIm.assign(mLineRe.size(), 0.0);
    mLinePos = 0;
    mTail.assign(mChannels.size() * size_t(B), 0.0);
    mAccRe.assign(size_t(mBins), 0.0);
    mAccIm.assign(size_t(mBins), 0.0);
    return true;
}

void TSparamConvolver::Reset()
{
    // Filters, spectra and channels stay. The tail must be cleared as well, since Push adds it
    // during the first block, before any StartBlock has run.
    std::fill(mRing.begin(), mRing.end(), 0.0);
    std::fill(mBlocks.begin(), mBlocks.end(), 0.0);
    std::fill(mLineRe.begin(), mLineRe.end(), 0.0);
    std::fill(mLineIm.begin(), mLineIm.end(), 0.0);
    std::fill(mTail.begin(), mTail.end(), 0.0);
    mRingPos = 0;
    mLinePos = 0;
    mCount = 0;
}

// The completed block enters the delay line; the tail outputs of the block now starting follow
// from the line and the filter spectra.
void TSparamConvolver::StartBlock()
{
    const int B = mBlock, P = mParts, bins = mBins;
    const size_t lineStride = size_t(P) * size_t(bins);
    // The slot moved to holds the oldest spectrum, which no partition needs any more, and is
    // overwritten below.
    mLinePos = (mLinePos + 1) % P;
    for (int k = 0; k < mPorts; ++k) {
        double* blocks = &mBlocks[size_t(k) * 2 * size_t(B)];
        std::copy(blocks, blocks + 2 * B, mReal.Data());
        gFftwR2C(2 * B, mReal.Data(), mSpec.Data());
        const size_t at = size_t(k) * lineStride + size_t(mLinePos) * size_t(bins);
        for (int b = 0; b < bins; ++b) {
            mLineRe[at + size_t(b)] = mSpec[size_t(b)].real();
            mLineIm[at + size_t(b)] = mSpec[size_t(b)].imag();
        }
        std::copy(blocks + B, blocks + 2 * B, blocks);  // the current block becomes the previous
    }
    // FFTW's transforms are not normalised: forward and back multiply by the length 2B.
    const double norm = 1.0 / (2.0 * B);
    for (size_t c = 0; c < mChannels.size(); ++c) {
        std::fill(mAccRe.begin(), mAccRe.end(), 0.0);
        std::fill(mAccIm.begin(), mAccIm.end(), 0.0);
        for (const TTerm& term : mChannels[c]) {
            const size_t spec = size_t(term.filter) * lineStride;
            const size_t line = size_t(term.port) * lineStride;
            for (int p = 0; p < P; ++p) {
                // Partition p needs the input of p blocks ago; adding P keeps the remainder from
                // going negative. With P = 4 and mLinePos = 1, p = 3 reads slot 2.
                const int slot = (mLinePos - p + P) % P;
                const size_t g = spec + size_t(p) * size_t(bins);
                const size_t x = line + size_t(slot) * size_t(bins);
                multiplyAdd(mAccRe.data(), mAccIm.data(), &mSpecRe[g], &mSpecIm[g], &mLineRe[x],
                            &mLineIm[x], bins);
            }
        }
        // The spectrum is refilled for each channel, as a complex-to-real transform may destroy
        // its input.
        for (int b = 0; b < bins; ++b)
            mSpec[size_t(b)] = std::complex<double>(mAccRe[size_t(b)], mAccIm[size_t(b)]);
        gFftwC2R(2 * B, mSpec.Data(), mReal.Data());
        double* tail = &mTail[c * size_t(B)];
        // The second half of the 2B outputs is free of wrap-around; the first half is dropped.
        for (int s = 0; s < B; ++s)
            tail[s] = mReal[size_t(B + s)] * norm;
    }
}

void TSparamConvolver::Push(const double* x, double* out)
{
    const int B = mBlock;
    int s = 0;
    if (B > 0) {
        // StartBlock has to run before this sample is stored, which would overwrite the first one
        // of the completed block. At mCount = 0 no block is complete and the tail is still zero.
        s = int(mCount % B);
        if (s == 0 && mCount > 0)
            StartBlock();
    }
    const int R = mHead;
    for (int k = 0; k < mPorts; ++k) {
        double* ring = &mRing[size_t(k) * 2 * size_t(R)];
        ring[mRingPos] = x[k];
        ring[mRingPos + R] = x[k];
        if (B > 0)
            mBlocks[size_t(k) * 2 * size_t(B) + size_t(B + s)] = x[k];
    }
    for (size_t c = 0; c < mChannels.size(); ++c) {
        double sum = B > 0 ? mTail[c * size_t(B) + size_t(s)] : 0.0;
        for (const TTerm& term : mChannels[c]) {
            // The window ends at the copy just written at mRingPos + R. With R = 4 and position 1
            // the sample is at 1 and 5, and the window is 2 to 5.
            const double* window = &mRing[size_t(term.port) * 2 * size_t(R) + size_t(mRingPos) + 1];
            sum += dot(&mHeadTaps[size_t(term.filter) * size_t(R)], window, R);
        }
        out[c] = sum;
    }
    mRingPos = (mRingPos + 1) % R;
    ++mCount;
}

} // namespace ORV

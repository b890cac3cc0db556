/*
 * Convolves each block of a stream in place with a set of taps, carrying the inputs a later block
 * needs in mHistory. Process recognises changed taps by their hash, fits the history to m - 1
 * samples, then picks Direct or Fft by the cost model unless a method is set. Both paths build
 * mNextHistory before they overwrite the block, and Process swaps it in only on success, so a
 * failed call does not advance the stream. Kernel spectra are cached by transform length and tap
 * hash.
 */
#include "ami/stage/TBlockConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ami/stage/DirectTiles.h"
#include "foundation/FiniteSamples.h"
#include "foundation/fft/BinProduct.h"

namespace ORV {

namespace {

typedef std::complex<double> TComplex;

// Cost model in nanoseconds, measured with bench/ami/stage (ConvolverBench) on AVX-512: direct
// tiles cost a base and a share per tap per output (the narrower vector units by their width);
// a transform of L points (r2c, product, c2r, copies) about PerPoint(L) per point.
const double DIRECT_BASE_NS = 0.37;
const double DIRECT_TAP_NS = 0.049;

double IsaFactor()
{
    static const double factor = [] {
        const std::string isa = gDirectTileIsa();
        return isa == "avx512" ? 1.0 : isa == "avx2" ? 2.0 : 6.0;
    }();
    return factor;
}

double DirectCost(int n, int taps)
{
    return double(n) * (DIRECT_BASE_NS + DIRECT_TAP_NS * double(taps)) * IsaFactor();
}

// The cost drops from 4.0 to 3.4 at 512 points and grows beyond 2048 without a jump, since log2(1)
// is 0 there; 4096 points give 3.4 * 1.35 = 4.59.
double PerPoint(int size)
{
    if (size < 512)
        return 4.0;
    if (size <= 2048)
        return 3.4;
    return 3.4 * (1.0 + 0.35 * std::log2(double(size) / 2048.0));
}

// A transform gives size - m + 1 usable outputs, as its first m - 1 are spoilt by wrap-around, and
// the segment count is rounded up. For n = 1000, m = 100 and size = 640 that is 541 outputs, 2
// segments and 2 * 640 * 3.4 = 4352 ns.
double FftCost(int n, int m, int size)
{
    const long step = long(size) - m + 1;
    const long segments = (long(n) + step - 1) / step;
    return double(segments) * double(size) * PerPoint(size);
}

const int MIN_FFT_SIZE = 64;
const int MAX_FFT_SIZE = 1 << 24;

inline uint64_t RotateLeft(uint64_t v, int r)
{
    return (v << r) | (v >> (64 - r));
}

// Every step is reversible (the multipliers are odd), so different inputs give different results.
inline uint64_t Mix(uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return v;
}

}  // namespace

// Works on bit patterns, so 0.0 and -0.0 count as different taps. Four lanes take one tap each per
// round, up to three left over go to lane 0, and the length seeds the final fold.
uint64_t TBlockConvolver::TapsHash(const double* h, int m)
{
    const uint64_t k = 0x9E3779B97F4A7C15ULL;
    uint64_t lane[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                        0x082EFA98EC4E6C89ULL};
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        uint64_t w[4];
        std::memcpy(w, h + i, sizeof w);
        for (int j = 0; j < 4; ++j)
            lane[j] = RotateLeft((lane[j] ^ w[j]) * k, 29);
    }
    for (; i < m; ++i) {
        uint64_t w;
        std::memcpy(&w, h + i, sizeof w);
        lane[0] = RotateLeft((lane[0] ^ w) * k, 29);
    }
    uint64_t v = uint64_t(m);
    for (uint64_t l : lane)
        v = Mix(v ^ l) * k;
    return Mix(v);
}

int TBlockConvolver::FftSizeFor(int m, int n)
{
    // Lengths 2^k, 1.25 2^k and 1.5 2^k from twice the taps up to one segment for the block.
    int low = MIN_FFT_SIZE;
    while (low < 2 * m && low < MAX_FFT_SIZE)
        low <<= 1;
    const long single = long(n) + m - 1;
    int best = 0;
    double bestCost = 0.0;
    // Starting at half of low admits its larger multiples: for m = 90 low is 256, yet 1.5 * 128 =
    // 192 already reaches 2m = 180.
    for (long base = low / 2; base <= MAX_FFT_SIZE; base <<= 1) {
        for (long size : {base, base + base / 4, base + base / 2}) {
            if (size < 2L * m || size < MIN_FFT_SIZE || size > MAX_FFT_SIZE)
                continue;
            const double cost = FftCost(n, m, int(size));
            // The strict comparison keeps the shorter length on a tie: for n = 1000 and m = 100,
            // both 640 (two segments) and 1280 (one) cost 4352 ns, and 640 stays.
            if (!best || cost < bestCost) {
                best = int(size);
                bestCost = cost;
            }
        }
        // From here one segment covers the block, so doubling the base again can only cost more.
        if (best && base >= single)
            break;
    }
    return best;
}

TBlockConvolver::TBlockConvolver() = default;
TBlockConvolver::~TBlockConvolver() = default;

void TBlockConvolver::Clear()
{
    std::fill(mHistory.begin(), mHistory.end(), 0.0);
}

// Samples stay aligned at the newest end: growing a, b, c to 5 gives 0, 0, a, b, c, and shrinking
// it to 2 gives b, c. mHead is twice as long because Direct joins the history to as many as keep
// block samples.
void TBlockConvolver::ResizeHistory(int keep)
{
    std::vector<double> history(std::size_t(keep), 0.0);
    // Inputs not seen (older than the stream, or beyond the former length) are zeros.
    const int have = std::min(keep, mKeep);
    std::copy(mHistory.end() - have, mHistory.end(), history.end() - have);
    mHistory.swap(history);
    mNextHistory.assign(std::size_t(keep), 0.0);
    mHead.assign(2 * std::size_t(keep), 0.0);
    mCarry.assign(std::size_t(keep), 0.0);
    mKeep = keep;
}

// The taps h are not kept when none is zero: Direct then reads the caller's array. All-zero taps
// leave both lists empty with mSparse true.
void TBlockConvolver::PrepareTaps(const double* h, int m)
{
    mIndex.clear();
    mValue.clear();
    for (int i = 0; i < m; ++i)
        if (h[i] != 0.0) {
            mIndex.push_back(i);
            mValue.push_back(h[i]);
        }
    mSparse = int(mIndex.size()) < m;
    mTaps = m;
    mPrepared = true;
}

TBlockConvolver::TKernel* TBlockConvolver::KernelFor(int size, const double* h, int m)
{
    const std::size_t bins = std::size_t(size) / 2 + 1;
    // Reserved even when the spectrum is cached, because Fft works in both buffers at this length.
    if (!mSegment.Reserve(std::size_t(size)) || !mSpectrum.Reserve(bins))
        return nullptr;
    for (TKernel& k : mKernels)
        if (k.size == size && k.hash == mHash)
            return &k;
    TKernel& kernel = mKernels[mNextKernel];
    mNextKernel = (mNextKernel + 1) % KERNELS;
    // Size 0 matches no request, so a failure below cannot leave a half-built spectrum for a later
    // call to find.
    kernel.size = 0;
    if (!kernel.spectrum.Reserve(bins))
        return nullptr;
    double* seg = mSegment.Data();
    std::copy(h, h + m, seg);
    std::fill(seg + m, seg + size, 0.0);
    if (!gFftwR2C(size, seg, kernel.spectrum.Data()))
        return nullptr;
    // FFTW does not normalise, so forward and backward together multiply by size; putting 1 / size
    // into the kernel saves scaling every segment.
    const double scale = 1.0 / double(size);
    TComplex* spectrum = kernel.spectrum.Data();
    for (std::size_t k = 0; k < bins; ++k)
        spectrum[k] *= scale;
    kernel.size = size;
    kernel.hash = mHash;
    return &kernel;
}

bool TBlockConvolver::Process(double* x, int n, const double* h, int m, bool checkInput)
{
    mInputNonFiniteAt = -1;
    if (!x || !h || n <= 0 || m <= 0)
        return false;
    const uint64_t hash = TapsHash(h, m);
    if (!mPrepared || hash != mHash || m != mTaps) {
        mHash = hash;
        PrepareTaps(h, m);
    }
    if (m - 1 != mKeep)
        ResizeHistory(m - 1);

    const int taps = mSparse ? int(mValue.size()) : m;
    mOutputFinite = false;
    int size = 0;
    // The limit on m ensures that a length of at least 2m exists; longer tap sets go direct even
    // under METHOD_FFT.
    if (mMethod != METHOD_DIRECT && m <= MAX_FFT_SIZE / 2) {
        size = FftSizeFor(m, n);
        // Direct cost counts non-zero taps, transform cost all m. For n = 1000 and m = 100 on
        // AVX-512, full taps cost 5270 ns against 4352 and go by FFT; with 10 non-zero taps direct
        // costs 860 and wins.
        if (mMethod == METHOD_AUTO && DirectCost(n, taps) <= FftCost(n, m, size))
            size = 0;
    }
    if (size) {
        TKernel* kernel = KernelFor(size, h, m);
        if (!kernel || !Fft(x, n, m, *kernel, checkInput))
            return false;
        mLast = METHOD_FFT;
    } else {
        const long at = checkInput ? gFirstNonFinite(x, std::size_t(n)) : -1;
        if (at >= 0) {
            mInputNonFiniteAt = int(at);
            return false;
        }
        Direct(x, n, h, m);
        mLast = METHOD_DIRECT;
    }
    mLastSize = size;
    mHistory.swap(mNextHistory);
    return true;
}

namespace {

// The last keep inputs of history followed by the block x[0..n-1] go to next.
void NextHistory(const std::vector<double>& history, const double* x, int n,
                 std::vector<double>& next)
{
    const int keep = int(history.size());
    if (keep == 0)
        return;
    if (n >= keep) {
        std::copy(x + n - keep, x + n, next.begin());
    } else {
        // With history a, b, c, d and block e, f, g, next becomes d, e, f, g.
        std::copy(history.begin() + n, history.end(), next.begin());
        std::copy(x, x + n, next.begin() + (keep - n));
    }
}

}  // namespace

void TBlockConvolver::Direct(double* x, int n, const double* h, int m)
{
    const int keep = m - 1;
    NextHistory(mHistory, x, n, mNextHistory);
    const double* val = mSparse ? mValue.data() : h;
    const int* idx = mSparse ? mIndex.data() : nullptr;
    const int taps = mSparse ? int(mValue.size()) : m;

    // Outputs from keep on read only the block: in place, tiles from the end backwards.
    const int head = std::min(n, keep);
    int top = n;
    // Output k reads x[k - keep] to x[k], so going downwards each tile overwrites only samples
    // that no later tile needs. The head comes last because these tiles still read its inputs.
    while (top - head >= DIRECT_TILE) {
        top -= DIRECT_TILE;
        gDirectTile(x + top, x + top, DIRECT_TILE, val, idx, taps);
    }
    if (top > head)
        gDirectTile(x + head, x + head, top - head, val, idx, taps);
    // The first outputs also read the history.
    if (head > 0) {
        // ext holds a copy of the inputs, so these tiles can run forwards while x is overwritten.
        double* ext = mHead.data();
        std::copy(mHistory.begin(), mHistory.end(), ext);
        std::copy(x, x + head, ext + keep);
        for (int j = 0; j < head; j += DIRECT_TILE)
            gDirectTile(ext + keep + j, x + j, std::min(DIRECT_TILE, head - j), val, idx, taps);
    }
}

bool TBlockConvolver::Fft(double* x, int n, int m, TKernel& kernel, bool checkInput)
{
    const int keep = m - 1;
    const int size = kernel.size;
    const int step = size - keep;
    const std::size_t bins = std::size_t(size) / 2 + 1;
    double* seg = mSegment.Data();
    TComplex* freq = mSpectrum.Data();
    const TFftwPlanUser use;
    fftw_plan forward = gFftwPlan(FFTW_KIND_R2C, size, seg, freq);
    fftw_plan backward = gFftwPlan(FFTW_KIND_C2R, size, freq, seg);
    if (!forward || !backward)
        return false;
    NextHistory(mHistory, x, n, mNextHistory);
    double* re = reinterpret_cast<double*>(freq);
    const double* kr = reinterpret_cast<const double*>(kernel.spectrum.Data());
    // Segments of step outputs from the first on, each transforming the keep inputs before it
    // (the history's, then those the segment before kept before it wrote its outputs over them)
    // and its own.
    double* carry = mCarry.data();
    std::copy(mHistory.begin(), mHistory.end(), carry);
    const int count = (n + step - 1) / step;
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        const int start = i * step;
        const int len = std::min(step, n - start);
        std::copy(carry, carry + keep, seg);
        if (checkInput) {
            if (!gCopyFinite(x + start, seg + keep, std::size_t(len))) {
                // The segments before wrote only samples before this one's.
                mInputNonFiniteAt = start + int(gFirstNonFinite(x + start, std::size_t(len)));
                return false;
            }
        } else {
            std::copy(x + start, x + start + len, seg + keep);
        }
        std::fill(seg + keep + len, seg + size, 0.0);
        // Saves the newest keep inputs before the inverse transform overwrites seg. With m = 100
        // and size = 640, seg[541..639] holds x[442..540], just what the segment starting at
        // x[541] needs.
        if (i + 1 < count)
            std::copy(seg + len, seg + len + keep, carry);
        fftw_execute_dft_r2c(forward, seg, reinterpret_cast<fftw_complex*>(freq));
        gMultiplySpectrum(re, kr, bins);
        fftw_execute_dft_c2r(backward, reinterpret_cast<fftw_complex*>(freq), seg);
        // The copy stands first in the condition so that it still runs after an earlier segment
        // was found not finite.
        finite = gCopyFinite(seg + keep, x + start, std::size_t(len)) && finite;
    }
    mOutputFinite = finite;
    return true;
}

}  // namespace ORV

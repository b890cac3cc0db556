// What the non-finite check adds to the passes that carry it in GetWave, per sample: the block
// convolver's window copies (1536 samples from a block of 64 Ki, as the CTLE of
// examples/builtin.ami takes them) and the DFE's subtraction of its feedback (pieces of 32
// samples, a bit at 32 samples a bit, 32 pieces a pass), each beside the same pass without the
// check. The difference over GetWave's time per sample (ami_exports_getwave_bench) is the
// check's share.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/FiniteSamples.h"
#include "foundation/VectorIsa.h"

namespace {

const std::size_t kBlock = std::size_t(64) << 10;
const std::size_t kWindow = 1536;
const std::size_t kRun = 32;

std::vector<double> Block()
{
    std::vector<double> x(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i)
        x[i] = (i % 3 == 0 ? -1.0 : 1.0) * (0.25 + double(i % 97));
    return x;
}

const std::size_t kPieces = 32;

#if defined(__x86_64__)
// The subtraction of the pass with the widest vectors, without the check.
__attribute__((target("avx512f"))) void SubtractAvx512(double* x, const std::size_t* ends,
                                                       const double* values, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const __m512d v = _mm512_set1_pd(values[k]);
        for (; i + 16 <= ends[k]; i += 16) {
            _mm512_storeu_pd(x + i, _mm512_sub_pd(_mm512_loadu_pd(x + i), v));
            _mm512_storeu_pd(x + i + 8, _mm512_sub_pd(_mm512_loadu_pd(x + i + 8), v));
        }
        for (; i < ends[k]; ++i)
            x[i] -= values[k];
    }
}
#endif

void SubtractPlain(double* x, const std::size_t* ends, const double* values, std::size_t count)
{
#if defined(__x86_64__)
    if (ORV::gVectorIsa() == ORV::VECTOR_ISA_AVX512) {
        SubtractAvx512(x, ends, values, count);
        return;
    }
#endif
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k)
        for (; i < ends[k]; ++i)
            x[i] -= values[k];
}

// range(0): 0 the copy without the check, 1 with it.
void BM_WindowCopy(benchmark::State& state)
{
    const std::vector<double> x = Block();
    std::vector<double> window(kWindow);
    const bool check = state.range(0) != 0;
    bool finite = true;
    for (auto _ : state) {
        for (std::size_t at = 0; at + kWindow <= kBlock; at += kWindow - 77) {
            if (check)
                finite = ORV::gCopyFinite(x.data() + at, window.data(), kWindow) && finite;
            else
                std::memcpy(window.data(), x.data() + at, kWindow * sizeof(double));
            benchmark::DoNotOptimize(window.data());
        }
    }
    benchmark::DoNotOptimize(finite);
    const std::size_t windows = (kBlock - kWindow) / (kWindow - 77) + 1;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(windows * kWindow));
}
BENCHMARK(BM_WindowCopy)->Arg(0)->Arg(1);

// range(0): 0 the subtraction without the check, 1 with the check of what it writes, 2 with
// that of the samples given too (the DFE first in a chain).
void BM_FeedbackSubtraction(benchmark::State& state)
{
    std::vector<double> x = Block();
    const int kind = int(state.range(0));
    std::size_t ends[kPieces];
    double values[kPieces];
    for (std::size_t k = 0; k < kPieces; ++k) {
        ends[k] = (k + 1) * kRun;
        values[k] = 1e-3 * double(k % 5) - 2e-3;
    }
    bool finite = true;
    for (auto _ : state) {
        for (std::size_t at = 0; at + kPieces * kRun <= kBlock; at += kPieces * kRun) {
            if (kind == 0) {
                SubtractPlain(x.data() + at, ends, values, kPieces);
            } else {
                bool wrote = true;
                finite = ORV::gSubtractPieces(x.data() + at, 0, ends, values, kPieces, kind == 2,
                                              wrote) < 0 &&
                         wrote && finite;
            }
        }
        for (double& v : values)
            v = -v;
        benchmark::DoNotOptimize(x.data());
    }
    benchmark::DoNotOptimize(finite);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_FeedbackSubtraction)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

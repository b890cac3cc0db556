// Conversion of a CTLE-sized frequency response (1 MHz grid up to the sampling rate) into an
// impulse response: a prime period of 825,001 samples (the chirp-z path) and 825,000 samples
// (FFTW's own transform). The response changes every iteration.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include <fftw3.h>

#include "ami/stage/FreqRespToImpulse.h"
#include "ami/stage/fft/TRealInverseDft.h"

namespace {

void BM_FreqRespToImpulse(benchmark::State& state)
{
    const double fs = double(state.range(0)) * 1e6;
    const std::size_t points = std::size_t(state.range(0));
    std::vector<double> r(3 * points);
    double gain = 1.0;
    std::vector<double> h;
    for (auto _ : state) {
        gain += 1e-3;
        for (std::size_t k = 0; k < points; ++k) {
            const double f = double(k) * 1e6;
            const std::complex<double> v = gain / std::complex<double>(1.0, f / 20e9);
            r[k] = f;
            r[points + 2 * k] = v.real();
            r[points + 2 * k + 1] = v.imag();
        }
        benchmark::DoNotOptimize(ORV::FreqRespToImpulse(r, h, 1.0 / fs, 1e-3));
    }
}

// FFTW's own real transform of the prime length, plan kept (its FFTW_ESTIMATE planning, about
// 0.1 s, is not timed): what the chirp-z path is measured against.
void BM_FftwOwnPrimeC2R(benchmark::State& state)
{
    const int n = int(state.range(0));
    double* out = fftw_alloc_real(std::size_t(n));
    fftw_complex* in = fftw_alloc_complex(std::size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k <= n / 2; ++k) {
            in[k][0] = 1.0 / (1.0 + k * 1e-3);
            in[k][1] = -1e-3 * k / (1.0 + k * 1e-3);
        }
        state.ResumeTiming();
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// The chirp-z transform alone, the same input.
void BM_ChirpPrimeInverse(benchmark::State& state)
{
    const std::size_t n = std::size_t(state.range(0));
    for (auto _ : state) {
        ORV::TRealInverseDft dft(n);
        std::complex<double>* in = dft.Bins();
        for (std::size_t k = 0; k < dft.BinCount(); ++k)
            in[k] = {1.0 / (1.0 + k * 1e-3), -1e-3 * double(k) / (1.0 + k * 1e-3)};
        benchmark::DoNotOptimize(dft.Run());
    }
}

}  // namespace

BENCHMARK(BM_FftwOwnPrimeC2R)->Arg(825001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChirpPrimeInverse)->Arg(825001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreqRespToImpulse)->Arg(825001)->Arg(825000)->Unit(benchmark::kMillisecond);

// Conversion of a CTLE-sized frequency response (1 MHz grid up to the sampling rate, a prime
// period of 825,001 samples) into an impulse response. The one-entry cache of identical
// responses is defeated by changing the response every iteration.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "ami/stage/FreqRespToImpulse.h"

namespace {

void BM_FreqRespToImpulsePrimePeriod(benchmark::State& state)
{
    const double fs = 825000.5e6;
    const std::size_t points = 825001;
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

}  // namespace

BENCHMARK(BM_FreqRespToImpulsePrimePeriod)->Unit(benchmark::kMillisecond);

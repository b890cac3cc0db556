// The block convolver: its two methods per tap count (the cost model's constants), and the CTLE's
// impulse responses of examples/builtin.ami at 10 and 25.78125 Gb/s x 32 streamed in blocks of
// 1 Ki to 4 Mi samples, beside a plain FFTW overlap-save convolution of the whole stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "OverlapSaveReference.h"
#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/DirectTiles.h"
#include "ami/stage/TBlockConvolver.h"
#include "ami/stage/TSubStage.h"

namespace {

using ORV::TBlockConvolver;

const long kStream = 4L << 20;

// Built on the first call and then shared by the benchmarks as read-only input. The fixed seed
// gives each run the same samples.
const std::vector<double>& Stream()
{
    static const std::vector<double> x = [] {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        std::vector<double> v(kStream);
        for (double& s : v)
            s = d(gen);
        return v;
    }();
    return x;
}

// The decay constant grows with m, so long responses fade over their whole length instead of
// ending in negligible taps: for m = 200 it is 41, and the last tap's envelope is exp(-199 / 41),
// about 0.008.
std::vector<double> Taps(int m)
{
    std::vector<double> h(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        h[std::size_t(i)] = std::exp(-i / (0.2 * m + 1.0)) * std::cos(0.3 * i);
    return h;
}

// The CTLE of examples/builtin.ami at the bit rate, 32 samples per UI.
std::vector<double> CtleTaps(double bitRate)
{
    // At 10 Gb/s this gives a bit time of 100 ps and a sample interval of 3.125 ps. A higher bit
    // rate shortens the interval, so the same filter spans more samples.
    const double bitTime = 1.0 / bitRate, dt = bitTime / 32;
    ORV::TAMIParam tree;
    tree.Parse("(b (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
               "(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))");
    std::unique_ptr<ORV::TAMIModel> model(ORV::TAMIModel::BuildModel(tree, "b", dt, bitTime));
    // Setup has to run before the impulse response is read. The response is returned by value, so
    // it outlives the model, which is destroyed on return.
    model->Chain().at(0)->Setup();
    return model->Chain().at(0)->ImpulseResponse();
}

// Times one convolver over the whole stream, block by block. The same convolver serves every
// iteration, so its construction is not timed.
void Stream(benchmark::State& state, const std::vector<double>& h, long block,
            TBlockConvolver::Method method)
{
    const std::vector<double>& input = Stream();
    std::vector<double> x(input.size());
    TBlockConvolver conv;
    conv.SetMethod(method);
    for (auto _ : state) {
        // Process works in place on x, so the input is restored before each pass, with the clock
        // stopped to keep the copy out of the result.
        state.PauseTiming();
        std::copy(input.begin(), input.end(), x.begin());
        state.ResumeTiming();
        // The last call is cut to what remains of the stream, should block not divide it. A block
        // of 1 << 16 makes 64 calls.
        for (long at = 0; at < kStream; at += block)
            conv.Process(x.data() + at, int(std::min(block, kStream - at)), h.data(),
                         int(h.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStream);
    state.counters["taps"] = double(h.size());
    state.counters["fft_size"] = conv.LastFftSize();
}

void BM_Direct(benchmark::State& state)
{
    Stream(state, Taps(int(state.range(0))), 1 << 16, TBlockConvolver::METHOD_DIRECT);
    state.SetLabel(ORV::gDirectTileIsa());
}
BENCHMARK(BM_Direct)->Arg(8)->Arg(16)->Arg(32)->Arg(48)->Arg(64)->Arg(96)->Arg(128)->Arg(200)
    ->Unit(benchmark::kMillisecond);

void BM_Fft(benchmark::State& state)
{
    Stream(state, Taps(int(state.range(0))), 1 << 16, TBlockConvolver::METHOD_FFT);
}
// The counts up to 200 are those of BM_Direct, so the two methods can be compared row by row; only
// this one goes on to 4,000 taps.
BENCHMARK(BM_Fft)->Arg(8)->Arg(16)->Arg(32)->Arg(48)->Arg(64)->Arg(96)->Arg(128)->Arg(200)
    ->Arg(400)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// range(0): bit rate index (0: 10 Gb/s, 1: 25.78125 Gb/s); range(1): block size.
const std::vector<double>& BuiltinCtle(int which)
{
    // Both responses are computed on the first call, whichever is asked for. The callers fetch
    // them before their timed loops.
    static const std::vector<double> slow = CtleTaps(10e9), fast = CtleTaps(25.78125e9);
    return which ? fast : slow;
}

void BM_CtleStream(benchmark::State& state)
{
    Stream(state, BuiltinCtle(int(state.range(0))), state.range(1), TBlockConvolver::METHOD_AUTO);
}

void BM_CtleReference(benchmark::State& state)
{
    const std::vector<double>& h = BuiltinCtle(int(state.range(0)));
    // For 300 taps the loop stops at 1024, as 512 is below 600; range(1) = 2 then makes it 4096.
    int size = 1;
    while (size < 2 * int(h.size()))
        size <<= 1;
    size <<= int(state.range(1));
    orvbench::TOverlapSaveReference reference(h, size);
    const std::vector<double>& x = Stream();
    // The output goes to its own buffer and the input stays unchanged, so no refill or paused
    // clock is needed here.
    std::vector<double> y(x.size());
    for (auto _ : state) {
        reference.Run(x.data(), y.data(), kStream);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStream);
    state.counters["taps"] = double(h.size());
    state.counters["size"] = size;
}

// Seven block sizes per rate, from 1,024 in steps of four up to the whole stream in one call.
void CtleArgs(benchmark::internal::Benchmark* b)
{
    for (int rate = 0; rate < 2; ++rate)
        for (long block = 1024; block <= kStream; block *= 4)
            b->Args({rate, block});
}
BENCHMARK(BM_CtleStream)->Apply(CtleArgs)->Unit(benchmark::kMillisecond);
// range(1): the transform is 2^range(1) times the smallest power of two >= 2 m.
BENCHMARK(BM_CtleReference)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

}  // namespace

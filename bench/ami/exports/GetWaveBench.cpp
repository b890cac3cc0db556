// AMI_GetWave throughput: an identity (empty) chain and a chain with one 2,000-tap linear stage,
// 1 Mi samples in blocks of 64 Ki samples per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"

namespace {

// A linear stage whose impulse response is a fixed decaying oscillation of "BENCH_TAPS" taps.
class TBenchLinear : public ORV::TSubStage {
public:
    TBenchLinear() : TSubStage("BENCHLIN", 1, nullptr) {}
    TBenchLinear(ORV::TAMIParam& tree, ORV::TAMIModel* owner) : TSubStage("BENCHLIN", 1, owner)
    {
        // Inside a constructor a virtual call resolves to this class's own DefineKeys, so the tap
        // count is taken from the tree before the object is handed on.
        DefineKeys(tree);
    }
    bool DefineKeys(ORV::TAMIParam& tree) override
    {
        DefineEntry(0, "BENCH_TAPS", "number of taps");
        std::string value;
        if (tree.FindText("BENCH_TAPS", value))
            SetValueAt(0, value);
        return true;
    }
    bool Setup() override
    {
        // With no BENCH_TAPS text the count is 0 and Setup returns false. Any other text must be a
        // non-negative integer, since std::stoi throws on text that is not a number.
        const int taps = Value(0).empty() ? 0 : std::stoi(Value(0));
        mImpulse.resize(std::size_t(taps));
        // The envelope falls by e every 400 taps and the cosine turns once in about 126. Tap 0 is
        // 1/400 = 0.0025, and at 2,000 taps the envelope has decayed to about e^-5.
        for (int i = 0; i < taps; ++i)
            mImpulse[std::size_t(i)] = std::exp(-i / 400.0) * std::cos(i * 0.05) / 400.0;
        return taps > 0;
    }
    bool Reset() override { return true; }
    bool KeepsState() const override { return false; }
    // The new stage reads its tap count from the tree passed in, not from this object.
    ORV::TSubStage* Clone(ORV::TAMIParam& tree, ORV::TAMIModel* owner) override
    {
        return new TBenchLinear(tree, owner);
    }
};

ORV_REGISTER_STAGE(TBenchLinear);

void RunGetWave(benchmark::State& state, const char* params)
{
    const std::size_t total = std::size_t(1) << 20;
    const std::size_t block = std::size_t(1) << 16;
    std::vector<double> ir = {1.0, 0.0, 0.0, 0.0};
    std::string text = params;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    if (!AMI_Init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, text.data(), &out, &handle, &msg)) {
        state.SkipWithError("AMI_Init failed");
        return;
    }
    std::vector<double> wave(total), clocks(block + 1);
    // Each 32 samples hold one bit, matching the 32 ps bit time over 1 ps. Bit 7 of the product
    // picks the level: bits 0, 1 and 2 give -0.5, 0.5 and -0.5. It depends only on the low eight
    // bits of i / 32, so the pattern repeats every 256 bits.
    for (std::size_t i = 0; i < total; ++i)
        wave[i] = ((i / 32) * 2654435761u >> 7) & 1 ? 0.5 : -0.5;
    // The wave is not refilled between iterations: each pass of 16 blocks starts from what the
    // last one left in it.
    for (auto _ : state) {
        for (std::size_t at = 0; at < total; at += block) {
            char* waveOut = nullptr;
            AMI_GetWave(wave.data() + at, long(block), clocks.data(), &waveOut, handle);
        }
        benchmark::DoNotOptimize(wave.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(total));
    AMI_Close(handle);
}

void BM_GetWaveIdentityChain(benchmark::State& state)
{
    RunGetWave(state, "(bench (MDL_SUB_MODS \"\"))");
}

void BM_GetWave2000Taps(benchmark::State& state)
{
    RunGetWave(state, "(bench (MDL_SUB_MODS BENCHLIN)(BENCH_TAPS 2000))");
}

}  // namespace

BENCHMARK(BM_GetWaveIdentityChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetWave2000Taps)->Unit(benchmark::kMillisecond);

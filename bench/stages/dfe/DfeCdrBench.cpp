// The equaliser with its clock recovery alone, before and after: "Old" is the direct form kept
// beside the tests (every decision sums the histories, every sample is tested for an instant)
// with the per-block work the stage used to do (its setting texts and the model's bit time
// read at every block, a new impulse response each block); "New" is the stage in a built-in
// model, through the model's GetWave. Both see the same 4 Mi samples of PRBS7 through the
// shipped channel at 32 samples per UI, with the settings of examples/builtin.ami ("Builtin")
// or of a short, fine loop ("Lock8"), in blocks of 1 Ki to 4 Mi samples at 10 and 25.78125 Gb/s.
// Each run checks that both give the same clock times, bit for bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ami/exports/BenchFiles.h"
#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "stages/dfe/ReferenceDfe.h"

namespace ORV {
namespace {

const std::size_t kSamples = orvbench::SHIPPED_WAVE_SAMPLES;
const int kSamplesPerUI = orvbench::SHIPPED_SAMPLES_PER_UI;

struct TSettingsTexts {
    const char* name;
    std::map<std::string, std::string> values;
};

const TSettingsTexts& settingsOf(int which)
{
    static const TSettingsTexts builtin = {
        "Builtin",
        {{"DFE_PARM_GAIN", "1e-4"}, {"DFE_PARM_NTAP", "5"}, {"DFE_PARM_LEVEL", "0.5"},
         {"DFE_PARM_NAVE", "16"}, {"DFE_PARM_BOPT", "F"}, {"CDR_PARM_DELTA", "0.5"},
         {"CDR_PARM_ALPHA", "1"}, {"CDR_PARM_LOCK", "64"}, {"CDR_PARM_LOCTOL", "2"},
         {"CDR_PARM_LOCLEN", "8"}}};
    static const TSettingsTexts lock8 = {
        "Lock8",
        {{"DFE_PARM_GAIN", "0.01"}, {"DFE_PARM_NTAP", "4"}, {"DFE_PARM_LEVEL", "0.5"},
         {"DFE_PARM_NAVE", "1"}, {"DFE_PARM_BOPT", "F"}, {"CDR_PARM_DELTA", "1e-3"},
         {"CDR_PARM_ALPHA", "0.01"}, {"CDR_PARM_LOCK", "8"}, {"CDR_PARM_LOCTOL", "1"},
         {"CDR_PARM_LOCLEN", "10"}}};
    return which ? lock8 : builtin;
}

const std::vector<double>& Wave()
{
    return orvbench::ShippedPrbsWave(ORV_SOURCE_DIR);
}

// The stage as it was: texts read per block, the direct-form loops, a new impulse response.
class TOldStage {
public:
    TOldStage(const TSettingsTexts& s, double dt, double bitTime)
        : mTexts(s.values), mSampleInterval(toText(dt)), mBitTime(toText(bitTime)),
          mEngine(mCdr)
    {
        mEngine.Setup(strToInt(mTexts["DFE_PARM_NTAP"]), strToDouble(mTexts["DFE_PARM_LEVEL"]),
                      TDFEEngine::MOD_NRZ, strToDouble(mBitTime));
        mCdr.Setup(strToInt(mTexts["CDR_PARM_LOCK"]), strToInt(mTexts["CDR_PARM_LOCLEN"]),
                   strToDouble(mBitTime));
    }
    void GetWave(double* x, int n, double* clockTimes)
    {
        // The model's per-call checks.
        benchmark::DoNotOptimize(strToDouble(mBitTime));
        benchmark::DoNotOptimize(toText(mCalls++));
        TDFEEngine::TBlockSettings block;
        block.level = strToDouble(mTexts["DFE_PARM_LEVEL"]);
        block.nave = strToInt(mTexts["DFE_PARM_NAVE"]);
        block.sampleInterval = strToDouble(mSampleInterval);
        block.samplesPerUI =
            gRatioToCount(strToDouble(mBitTime) / strToDouble(mSampleInterval));
        const std::string& bopt = mTexts["DFE_PARM_BOPT"];
        block.bitPatternOut = !bopt.empty() && (bopt[0] == 't' || bopt[0] == 'T' ||
                                                bopt[0] == 'y' || bopt[0] == 'Y');
        mEngine.Process(x, n, clockTimes, block, [&](TDFEEngine::TDecisionSettings& d) {
            d.gain = strToDouble(mTexts["DFE_PARM_GAIN"]);
            TCDRLoop::TUpdateSettings u;
            u.delta = strToDouble(mTexts["CDR_PARM_DELTA"]);
            u.alpha = strToDouble(mTexts["CDR_PARM_ALPHA"]);
            u.loctol = strToDouble(mTexts["CDR_PARM_LOCTOL"]);
            u.loclen = strToInt(mTexts["CDR_PARM_LOCLEN"]);
            mCdr.SetUpdateSettings(u);
        });
        const std::size_t spui = std::size_t(block.samplesPerUI);
        std::vector<double> ir((mEngine.Weights().size() + 1) * spui, 0.0);
        ir[0] = 1.0;
        for (std::size_t i = 0; i < mEngine.Weights().size(); ++i)
            ir[(i + 1) * spui] -= mEngine.Weights()[i];
        mImpulse = ir;
    }

private:
    std::map<std::string, std::string> mTexts;
    std::string mSampleInterval, mBitTime;
    long long mCalls = 0;
    reference::TCdrLoop mCdr;
    reference::TDfeEngine mEngine;
    std::vector<double> mImpulse;
};

class TNewStage {
public:
    TNewStage(const TSettingsTexts& s, double dt, double bitTime)
    {
        std::string text = "(bench (MDL_SUB_MODS DFE) (MDL_MOD_TYPE MOD_TYPE_NRZ)";
        for (const auto& kv : s.values)
            text += " (" + kv.first + " " + kv.second + ")";
        text += ")";
        mTree.Parse(text);
        mModel.reset(TAMIModel::BuildModel(mTree, "bench", dt, bitTime));
        std::vector<double> ir = {1.0 / dt};
        std::string in = "x";
        char* out = nullptr;
        char* msg = nullptr;
        mOk = mModel && mModel->Init(ir.data(), 1, 0, dt, bitTime, &in[0], &out, &msg) == 1;
    }
    bool Ok() const { return mOk; }
    void GetWave(double* x, int n, double* clockTimes)
    {
        mModel->GetWave(x, n, clockTimes, nullptr);
    }

private:
    TAMIParam mTree;
    std::unique_ptr<TAMIModel> mModel;
    bool mOk = false;
};

// Clock times of the whole wave, the -1 marks left out.
template <class TStage>
std::vector<double> clockTimes(TStage& stage, std::size_t block)
{
    std::vector<double> wave = Wave(), clocks(block + 1), all;
    for (std::size_t at = 0; at < kSamples; at += block) {
        const std::size_t n = std::min(block, kSamples - at);
        stage.GetWave(wave.data() + at, int(n), clocks.data());
        for (std::size_t i = 0; i < n && clocks[i] != -1.0; ++i)
            all.push_back(clocks[i]);
    }
    return all;
}

template <class TStage>
void Run(benchmark::State& state)
{
    const double bitRate = state.range(0) ? 25.78125e9 : 10e9;
    const TSettingsTexts& settings = settingsOf(int(state.range(1)));
    const std::size_t block = std::size_t(state.range(2));
    const double bitTime = 1.0 / bitRate, dt = bitTime / kSamplesPerUI;
    {
        // Same settings, both forms: the same clock times.
        TOldStage oldStage(settings, dt, bitTime);
        TNewStage newStage(settings, dt, bitTime);
        if (!newStage.Ok()) {
            state.SkipWithError("Init failed");
            return;
        }
        // The stage's times wait for a block with room, so its list may end a few times
        // earlier or later.
        const std::vector<double> a = clockTimes(oldStage, block), b = clockTimes(newStage, block);
        const std::size_t common = std::min(a.size(), b.size());
        if (std::max(a.size(), b.size()) - common > TDFEEngine::MAX_PENDING_CLOCKS ||
            std::memcmp(a.data(), b.data(), common * sizeof(double))) {
            state.SkipWithError("the old and the new form give different clock times");
            return;
        }
    }
    TStage stage(settings, dt, bitTime);
    const std::vector<double>& input = Wave();
    std::vector<double> wave(input.size()), clocks(block + 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), wave.begin());
        state.ResumeTiming();
        for (std::size_t at = 0; at < kSamples; at += block) {
            const std::size_t n = std::min(block, kSamples - at);
            stage.GetWave(wave.data() + at, int(n), clocks.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
    state.SetLabel(settings.name);
}

void BM_DfeCdrOld(benchmark::State& state)
{
    Run<TOldStage>(state);
}

void BM_DfeCdrNew(benchmark::State& state)
{
    Run<TNewStage>(state);
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int rate = 0; rate < 2; ++rate)
        for (int settings = 0; settings < 2; ++settings)
            for (long block = 1024; block <= long(kSamples); block *= 4)
                b->Args({rate, settings, block});
}
BENCHMARK(BM_DfeCdrOld)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DfeCdrNew)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ORV

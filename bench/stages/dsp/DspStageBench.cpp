// The filter stage on 4 Mi samples of an order-8 design in each state form.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "stages/dsp/TDSP.h"

namespace {

// Indexed by the benchmark argument: DenseRange(0, 3) at the registration has to follow the length
// of this table.
const char* const kForms[] = {"FLT_FORM_DIRECT1", "FLT_FORM_DIRECT2", "FLT_FORM_TRANSP1",
                              "FLT_FORM_TRANSP2"};

// Takes the stage out of the model's chain and calls Setup once before the loop, so that the time
// is that of Process alone and not of the filter design.
void BM_DspStage(benchmark::State& state)
{
    const int samples = 4 << 20;
    ORV::TAMIParam tree;
    tree.Parse(std::string("(bench (MDL_SUB_MODS DSP) (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 8)"
                           " (AMI_DSP_FC 5e10) (AMI_DSP_FTFORM ") + kForms[state.range(0)] + "))");
    std::unique_ptr<ORV::TAMIModel> model(ORV::TAMIModel::BuildModel(tree, "bench", 1e-12, 1e-10));
    ORV::TSubStage* stage = model->Chain().at(0);
    if (!stage->Setup()) {
        state.SkipWithError("no design");
        return;
    }
    std::vector<double> x(samples);
    for (int i = 0; i < samples; ++i)
        x[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        // The sine is not restored between passes: each pass gets whatever the one before left in
        // x, which saves pausing the timer for a copy.
        stage->Process(x.data(), samples, nullptr);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples));
    state.SetLabel(kForms[state.range(0)]);
}

// A chain of the filter alone takes Setup before every block: 1 Mi samples in blocks of the
// given size.
void BM_DspChainBlocks(benchmark::State& state)
{
    const int samples = 1 << 20;
    // The block size must divide 1 Mi, as the last call also passes a full block: 64 gives 16384
    // calls per pass and 1024 gives 1024. With the sample count fixed, the difference in time
    // between the two is the cost per call.
    const int block = int(state.range(0));
    ORV::TAMIParam tree;
    tree.Parse("(bench (MDL_SUB_MODS DSP) (AMI_DSP_FTNAME FLT_NAME_BUTTER) (AMI_DSP_ORDER 8)"
               " (AMI_DSP_FC 5e10))");
    std::unique_ptr<ORV::TAMIModel> model(ORV::TAMIModel::BuildModel(tree, "bench", 1e-12, 1e-10));
    std::vector<double> x(samples);
    for (int i = 0; i < samples; ++i)
        x[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        for (int off = 0; off < samples; off += block)
            model->GetWave(x.data() + off, block, nullptr, nullptr);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples));
}

}  // namespace

BENCHMARK(BM_DspStage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspChainBlocks)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

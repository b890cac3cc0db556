// The IBIS check of files with large [Model Selector]s: one selector of N entries naming models,
// and a chain of N selectors each naming the next (each entry an error). Both grow linearly.

#include "cmlib/ibis/kit/TIbsChecker.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* kHead = "[IBIS Ver] 4.2\n[Component] C\n[Manufacturer] M\n[Package]\nR_pkg 0 NA NA\n"
                    "[Pin] signal_name model_name\n1 s BUF\n";
const char* kModel = "[Model] BUF\nModel_type Input\nC_comp 1p NA NA\n[End]\n";

void checkEach(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        ORV::TIbsChecker k;
        k.CheckText("b.ibs", text, false);
        benchmark::DoNotOptimize(k.Errors());
    }
    state.SetComplexityN(state.range(0));
}

void BM_SelectorEntries(benchmark::State& state)
{
    std::string text = kHead + std::string("[Model Selector] MANY\n");
    for (long i = 0; i < state.range(0); ++i)
        text += "BUF entry " + std::to_string(i) + "\n";
    text += kModel;
    checkEach(state, text);
}

void BM_SelectorChain(benchmark::State& state)
{
    std::string text = kHead;
    const long n = state.range(0);
    for (long i = 0; i < n; ++i)
        text += "[Model Selector] S" + std::to_string(i) + "\n" + (i + 1 < n ? "S" + std::to_string(i + 1) : "BUF") + "\n";
    text += kModel;
    checkEach(state, text);
}

} // namespace

BENCHMARK(BM_SelectorEntries)->RangeMultiplier(4)->Range(25000, 400000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SelectorChain)->RangeMultiplier(4)->Range(2500, 40000)->Unit(benchmark::kMillisecond)->Complexity();

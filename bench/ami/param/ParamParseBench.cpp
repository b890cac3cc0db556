// Parse time of 1 MiB parameter strings: a well-formed one and the unbalanced shapes that once
// made the parse scan or copy the rest of the text for every character.
#include <benchmark/benchmark.h>

#include <string>

#include "ami/param/TAMIParam.h"

namespace {

const std::size_t kSize = std::size_t(1) << 20;

std::string Repeat(const std::string& head, const std::string& unit, const std::string& tail)
{
    std::string s = head;
    while (s.size() + tail.size() < kSize)
        s += unit;
    return s + tail;
}

std::string Shape(int shape)
{
    switch (shape) {
    case 0: return Repeat("(rx ", "(CTLE_PARM_PEAK (Usage In)(Type Float)(Default 5)) ", ")");
    case 1: return "(m " + std::string(kSize / 2, ')') + "(a " + std::string(kSize / 2, 'x') + ")";
    case 2: return Repeat("(m ", "(a 1))", ")");
    case 3: return "(m" + std::string(kSize / 3, ' ') + "(a \"(b" + std::string(2 * kSize / 3, '(') + ")";
    default: return Repeat("(m ", "(\"a)", "");
    }
}

void BM_ParseMiB(benchmark::State& state)
{
    const std::string text = Shape(int(state.range(0)));
    for (auto _ : state) {
        ORV::TAMIParam tree;
        tree.Parse(text);
        benchmark::DoNotOptimize(tree.Root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

// 0 well-formed, 1 stray ')' before a long item, 2 a stray ')' behind every item, 3 an open
// quote before a run of '(' in an unclosed group, 4 a quote in every item.
BENCHMARK(BM_ParseMiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

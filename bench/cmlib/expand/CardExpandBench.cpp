// Deck expansion of a short card written over N continuation lines (one token each), as a deck
// writer or a careless edit makes it: the join must grow linearly with N (the card is refused as
// larger than any device once joined).

#include "cmlib/expand/cmCardExpand.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> continuedDeck(long lines)
{
    std::vector<std::string> deck = {"title", "ASX1 p0"};
    deck.reserve(size_t(lines) + 3);
    for (long i = 1; i < lines; ++i)
        deck.push_back("+ p" + std::to_string(i));
    deck.push_back(".end");
    return deck;
}

void BM_ContinuationJoin(benchmark::State& state)
{
    const std::vector<std::string> deck = continuedDeck(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> lines = deck;
        state.ResumeTiming();
        std::string error;
        benchmark::DoNotOptimize(ORV::cmExpandCards(lines, &error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ContinuationJoin)->RangeMultiplier(2)->Range(64 << 10, 512 << 10)->Unit(benchmark::kMillisecond)->Complexity();

// Decks and runs of the line benchmarks: lines driven from one source through 50 ohm and ended in
// 50 ohm, the card of one n-line device over all of them, and a transient in libngspice with its
// counters.
#pragma once

#include "bench/cmlib/NgspiceSession.h"
#include "cmlib/expand/cmCardExpand.h"
#include "common/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace linebench {

// Title and source, then for each line k (near end nk, far end fk) its source and load resistors
// and the cards element(k) gives (none when empty).
inline std::vector<std::string> TerminatedLines(const std::string& title, const std::string& source, int lines,
                                                const std::function<std::string(const std::string& k)>& element)
{
    std::vector<std::string> d = {title, source};
    for (int i = 0; i < lines; ++i) {
        const std::string k = std::to_string(i);
        d.push_back("rs" + k + " src n" + k + " 50");
        d.push_back("rl" + k + " f" + k + " 0 50");
        const std::string e = element(k);
        if (!e.empty())
            d.push_back(e);
    }
    return d;
}

// The full card of instance name over near ends n0.., far ends f0.., both references ground.
inline std::string BusCard(const std::string& name, int lines, const std::string& model)
{
    std::vector<std::string> card = {name};
    for (int i = 0; i < lines; ++i)
        card.push_back("n" + std::to_string(i));
    card.push_back("0");
    for (int i = 0; i < lines; ++i)
        card.push_back("f" + std::to_string(i));
    card.push_back("0");
    card.push_back(model);
    return ORV::cmExpandLineCard(card);
}

// A transient of the deck deck(file, points) in libngspice, the table text written to a file of
// the given stem for it; counters of the time points done.
inline void Transient(benchmark::State& state, const std::string& stem, const std::string& table,
                      const std::function<std::vector<std::string>(const std::string& file, long points)>& deck)
{
    const long points = long(state.range(0));
    orvbench::TNgspiceSession& sim = orvbench::TNgspiceSession::Instance();
    if (!sim.Ready()) {
        state.SkipWithError("libngspice not available");
        return;
    }
    // the simulator lower-cases the deck, file names included
    const std::string file = "/tmp/" + stem + "-" + std::to_string(long(getpid())) + ".lcf";
    orvtest::WriteFile(file, table);
    const std::vector<std::string> lines = deck(file, points);
    int done = 0;
    for (auto _ : state)
        done = sim.Run(lines, "time");
    std::remove(file.c_str());
    if (done < points)
        state.SkipWithError("transient run failed");
    state.counters["time_points"] = double(done);
    state.counters["points/s"] = benchmark::Counter(double(done), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace linebench

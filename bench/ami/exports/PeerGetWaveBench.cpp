// GetWave of examples/builtin.ami (CTLE peaking 5 GHz / 10 GHz / 6 dB, a 5-tap adaptive DFE with
// its clock recovery) beside an outside receiver library (a CTLE and an adaptive DFE), side by
// side in one run: each iteration takes the shipped PRBS7 wave (4 Mi samples, 32 samples per
// bit, 10 Gb/s) through this library and then through the other one, in blocks of 1 Ki to 4 Mi
// samples. The counters give the samples per second of each and their ratio over the run.
//
// The other library is the one ORV_PEER_RX_LIBRARY names (the open-source example receiver as
// /work/shared/peer/build.sh builds it); ORV_PEER_RX_PARAMS replaces its parameter string. Without
// ORV_PEER_RX_LIBRARY the benchmark skips with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchInstance.h"
#include "BenchLibrary.h"
#include "ami/exports/AMIExports.h"

namespace {

const double kBitTime = 1e-10;
const int kSamplesPerUI = orvbench::SHIPPED_SAMPLES_PER_UI;
const double kDt = kBitTime / kSamplesPerUI;
// The receiver's parameters as its build script gives them.
const char* const kPeerParams =
    "(example_rx (ctle_mode 1) (ctle_freq 5e9) (ctle_mag 6) (ctle_bandwidth 10e9) "
    "(ctle_dcgain 0) (dfe_mode 2) (dfe_ntaps 5) (dfe_vout 0.5) (dfe_gain 0.1))";

// The outside library and one instance of it.
struct TPeer : orvbench::TLoadedModel {
    TPeer()
    {
        const char* path = std::getenv("ORV_PEER_RX_LIBRARY");
        if (!path || !*path) {
            error = "ORV_PEER_RX_LIBRARY is not set: it names the receiver library to compare "
                    "with (/work/shared/peer/build.sh OUT_DIR builds OUT_DIR/example_rx.so)";
            return;
        }
        const char* given = std::getenv("ORV_PEER_RX_PARAMS");
        Load(path, given && *given ? given : kPeerParams, kDt, kBitTime);
        if (!error.empty())
            error = "ORV_PEER_RX_LIBRARY: " + error;
    }
};

// Seconds to take wave (a copy of input) through getWave in blocks of block samples.
template <class GetWave>
double TimeBlocks(const std::vector<double>& input, std::vector<double>& wave,
                  std::vector<double>& clocks, std::size_t block, GetWave getWave, long& failed)
{
    std::copy(input.begin(), input.end(), wave.begin());
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < wave.size(); at += block) {
        const std::size_t n = std::min(block, wave.size() - at);
        if (getWave(wave.data() + at, long(n), clocks.data()) != 1)
            ++failed;
    }
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PeerSideBySide(benchmark::State& state)
{
    TPeer peer;
    if (!peer.error.empty()) {
        state.SkipWithError(peer.error.c_str());
        return;
    }
    void* handle = orvbench::InitUnitImpulse(
        orvbench::ReadParameterFile(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami"), kDt,
        kBitTime);
    if (!handle) {
        state.SkipWithError("AMI_Init of examples/builtin.ami failed");
        return;
    }
    const std::size_t block = std::size_t(state.range(0));
    const std::vector<double>& input = orvbench::ShippedPrbsWave(ORV_SOURCE_DIR);
    std::vector<double> wave(input.size());
    // Room for a decision per sample: the outside library writes one time per decision.
    std::vector<double> clocks(block + 1);
    char* out = nullptr;
    double ours = 0.0, theirs = 0.0;
    long failed = 0;
    for (auto _ : state) {
        const double a = TimeBlocks(input, wave, clocks, block,
                                    [&](double* w, long n, double* c) {
                                        return AMI_GetWave(w, n, c, &out, handle);
                                    }, failed);
        const double b = TimeBlocks(input, wave, clocks, block,
                                    [&](double* w, long n, double* c) {
                                        return peer.getWave(w, n, c, &out, peer.handle);
                                    }, failed);
        ours += a;
        theirs += b;
        state.SetIterationTime(a + b);
    }
    AMI_Close(handle);
    if (failed) {
        state.SkipWithError("a GetWave failed");
        return;
    }
    const double samples = double(state.iterations()) * double(input.size());
    state.counters["orvane_per_s"] = samples / ours;
    state.counters["peer_per_s"] = samples / theirs;
    state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_PeerSideBySide)->Apply(orvbench::ShippedBlocks);

}  // namespace

// Convergence study of the static solver: one extraction (TFSvrBase::Solve, kind 0) of the
// cross-sections of fsvr_static_scaling at one frequency, with the refinement settings given,
// printing the R (ohm/m) and L (nH/m) matrices, the largest system and the time.
//
//   fsvr_static_study --kind bars|stack --traces N [--ghz F] [--regrid K] [--frac F]
//                     [--thresh T] [--cap FILAMENTS] [--threads T] [--workers W] [--all 1]
//
// bars: 100 x 35 um copper bars, 250 um pitch, 200 um above an 18 um copper back plane; stack:
// 100 x 17 um traces, 250 um pitch, 200 um above a 17 um back plane and 200 um below a 17 um top
// plane (the stack-ups of fsvr_static_scaling as the static solver sees them). --workers 1
// refines the excitations one after the other, each factorisation with --threads threads (large
// reference solves); --all 1 refines every conductor in every excitation, each step splitting the
// --frac share of all filaments, in the first steps at least the refinement rule's least share.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fsvr/static/FSvrInductSweep.h"
#include "fsvr/static/FSvrStaticTuning.h"
#include "tests/fsvr/static/StaticRoot.h"

int main(int argc, char** argv)
{
    using namespace ORV;
    std::string kind = "bars";
    int traces = 4, regrid = 0, threads = 0, cap = -1;
    double ghz = 20.0, frac = 0.0, thresh = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const char* val = argv[i + 1];
        if (opt == "--kind") kind = val;
        else if (opt == "--traces") traces = std::atoi(val);
        else if (opt == "--ghz") ghz = std::atof(val);
        else if (opt == "--regrid") regrid = std::atoi(val);
        else if (opt == "--frac") frac = std::atof(val);
        else if (opt == "--thresh") thresh = std::atof(val);
        else if (opt == "--cap") cap = std::atoi(val);
        else if (opt == "--threads") threads = std::atoi(val);
        else if (opt == "--workers") fsvrStaticTuning().workers = std::atoi(val);
        else if (opt == "--all") fsvrStaticTuning().refineAll = std::atoi(val) != 0;
        else {
            std::fprintf(stderr, "fsvr_static_study: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    if (traces < 1 || (kind != "bars" && kind != "stack")) {
        std::fprintf(stderr, "fsvr_static_study: bad case\n");
        return 2;
    }
    fsvrStaticTuning().threads = threads;
    if (cap >= 0) fsvrStaticTuning().maxFilaments = cap;
    orvtest::StaticRoot s('L');
    FSvrSettings in;
    fsvrInitSettings(&in);
    if (regrid > 0) in.inductMaxRegrid = regrid;
    if (frac > 0.0) in.inductRegridFac = frac;
    if (thresh > 0.0) in.inductRegridThresh = thresh;
    if (s.solver().SetSettings(&in) != 0) return 1;
    FSvrPlane top{17e-6, 5.8e7}, back{kind == "bars" ? 18e-6 : 17e-6, 5.8e7};
    std::vector<FSvrLayer> layers;
    if (kind == "bars") {
        layers.push_back({200e-6, 4.0, 0.0, 0.0, 0.02});
        layers.push_back({35e-6, 1.0, 0.0, 5.8e7, 0.0});
    } else {
        layers.push_back({200e-6, 4.0, 0.0, 0.0, 0.015});
        layers.push_back({17e-6, 4.0, 0.0, 5.8e7, 0.015});
        layers.push_back({200e-6, 4.0, 0.0, 0.0, 0.015});
    }
    FSvrStack stack{};
    stack.layerCount = static_cast<int16_t>(layers.size());
    stack.layers = layers.data();
    stack.back = &back;
    if (kind == "stack") stack.top = &top;
    if (s.solver().SetStack(&stack) != 0) {
        std::fprintf(stderr, "stack refused: %s\n", s.session()->message);
        return 1;
    }
    const double t = kind == "bars" ? 35.0 : 17.0;
    for (int k = 0; k < traces; ++k) s.Rect(250.0 * k, 200.0, 100.0, t, static_cast<int16_t>(k + 1));
    s.Frequency(ghz * 1e9);
    std::vector<double> r, l;
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t code = s.Solve(traces, &r, &l);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != 0) {
        std::fprintf(stderr, "solve failed (%d): %s\n", code, s.session()->message);
        return 1;
    }
    const InductStats& st = fsvrStaticLastStats();
    std::printf("case %s %d %g GHz\n", kind.c_str(), traces, ghz);
    std::printf("kernels %lld reused %lld\n", static_cast<long long>(st.kernelCalls), static_cast<long long>(st.memoHits));
    std::printf("filaments %d factorisations %d solves %d iterations %lld wall %.3f\n", st.maxFilaments,
                st.factorisations, st.solves, static_cast<long long>(st.iterations), wall);
    for (const char* what : {"R", "L"}) {
        const std::vector<double>& m = what[0] == 'R' ? r : l;
        std::printf("%s\n", what);
        for (int i = 0; i < traces; ++i) {
            for (int j = 0; j < traces; ++j) std::printf(" %.9e", m[static_cast<std::size_t>(i) * traces + j] * 100.0);
            std::printf("\n");
        }
    }
    return 0;
}

// Process-wide settings of the static solver's execution, for benchmarks and reference solves.
#pragma once

#include <cstdint>

namespace ORV {

// The threads, the reuse and the workers leave the results as they are.
struct FSvrStaticTuning {
    int32_t threads = 0;            // kernel loop, assembly and factorisation threads: 0 the
                                    // default (fsvrDenseThreads), 1 serial
    bool memo = true;               // reuse the last assembly's kernel values of filament pairs
                                    // it had (same geometry)
    int32_t maxFilaments = 20000;   // refinement adds no trial splits beyond this count
    int32_t workers = 0;            // excitations refined at once: 0 as many as threads and memory allow
    bool refineAll = false;         // reference solves (results change): every conductor refines in
                                    // every excitation, each step splitting the regrid fraction of
                                    // all filaments, in the first steps at least the refinement
                                    // rule's least share of them
};
FSvrStaticTuning& fsvrStaticTuning();

}  // namespace ORV

// The record that the copies of the full build in a process share about the simulator (what both
// builds share is in foundation/process/TFoundationRecord.h).
//
// Copies of the library loaded from other files (two models' libraries, a test library) use the
// process's one simulator library: its load and state, the lock that lets one thread at a time
// use it, and the reports and end-of-run work of the devices that the simulator holds, which
// belong to whichever copy registered its devices. The copy loaded first makes the record, the
// copy unloaded last frees it (the copy whose devices the simulator holds stays loaded with the
// simulator); each later copy finds it, while the dynamic loader loads that copy (one
// load at a time), through the exported function OrvaneProcessRecordV1 of a copy already loaded
// (foundation/process/LoadedCopies.h), also of one loaded with RTLD_LOCAL (copies in another link-map namespace have a simulator
// library of their own, and a record of their own). A program that links the library in shares
// the record with loaded copies only when it exports its symbols (-rdynamic). The record never
// passes through the environment.
//
// Its layout is fixed for every build that exports OrvaneProcessRecordV1; a new layout comes
// with a new name.
#pragma once

#include "cmlib/core/cmRunEnd.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ORV {

struct cmProcessRecord {
    uint32_t magic;
    uint32_t size;
    // Held by every use of the simulator (see cmSimulatorLock).
    std::recursive_mutex simulatorLock;

    // The simulator library: loads of it in this process (0: none yet), the handles the copies
    // hold on the current load, its state ('L' loaded, 'R' initialised and code models
    // registered, 'X' exited), the circuits loaded so far and the one whose continuing run is in
    // progress (0: none). Changed under simulatorLock, read at any time.
    std::atomic<long> generation;
    std::atomic<long> references;
    std::atomic<char> state;
    std::atomic<long> circuits;
    std::atomic<long> live;

    // Device reports (changed by the thread that runs the simulator).
    bool reportsQuiet;
    bool fatal;
    bool fatalPassed;
    char lastReport[320];
    char fatalText[320];

    // Steps at the end of a runner's run, of whichever copy added them.
    int runEndSteps;
    cmRunEndStep runEnd[8];
};

// This process's record.
cmProcessRecord& cmShared();

} // namespace ORV

extern "C" void* OrvaneProcessRecordV1(void);

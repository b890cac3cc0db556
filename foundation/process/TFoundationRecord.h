// The record that the copies of this library in a process share in both builds: the guards of the
// process-wide state of GSL and FFTW, which every copy links from the same shared libraries. The
// copy loaded first makes it (the copy unloaded last frees it); each later copy finds it at its own load
// (foundation/process/LoadedCopies.h) through the exported function OrvaneFoundationRecordV1,
// which every copy exports with the record it uses. The dynamic loader runs the load-time
// initialisers of the copies one at a time, also when threads load them at once, so two copies
// never make a record each.
//
// Its layout is fixed for every build that exports OrvaneFoundationRecordV1; a new layout comes
// with a new name.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ORV {

struct TFoundationRecord {
    uint32_t magic;
    uint32_t size;
    // 1 once a copy made FFTW's planner thread-safe for the process (foundation/fft).
    std::atomic<int> fftwPlannerSafe;
    // GSL's error handler (foundation/GslErrorGuard.h): the guards alive in all copies, and the
    // host's handler while there are any; both changed under gslLock.
    std::mutex gslLock;
    long gslGuards;
    void (*gslHostHandler)(const char* reason, const char* file, int line, int gslErrno);
};

// This process's record.
TFoundationRecord& gFoundationRecord();

}  // namespace ORV

extern "C" void* OrvaneFoundationRecordV1(void);

// Functions run when the last open model instance of the process closes: the library's
// process-wide caches release their memory there. The instance factory counts the instances;
// each open instance is also a user of the FFTW plans (foundation/fft/FftwPlans.h).
#pragma once

namespace ORV {

typedef void (*TLastInstanceHook)();

// Adds a hook (once per function); returns true, so a static initialiser can call it.
bool gAddLastInstanceHook(TLastInstanceHook hook);
void gInstanceOpened();
// Runs every hook when no instance is left open.
void gInstanceClosed();
int gOpenInstanceCount();

}  // namespace ORV

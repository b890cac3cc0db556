// The one process-wide context of the code-model library.
#pragma once

#include <cstdint>

struct Mif_Private;

namespace ORV {

struct cmPool;
struct cmHashTable;

struct cmContext {
    int16_t stepStart;     // 1 at the first call of an analysis step
    double nextBreak;      // next breakpoint time wanted by a device (s)
    double t0, t1, t2;     // time history captured at the first call of a step
    double minDelay;       // smallest time step any device asks for (s); never raised
    Mif_Private* mif;      // call record of the call in progress
    void* devData;         // record of the instance in progress
    void* ports;           // head of the extraction-port records
    cmPool* pool;          // every long-lived device record comes from here
    cmHashTable* models;   // model texts by model name, made on first use
    char msg[80];          // current message text
};

constexpr unsigned long CM_POOL_BLOCK = 50000;

// The context, or null before the first device call.
cmContext* cmGetContext();
// Makes the context on first use (zeroed, next breakpoint and smallest delay 1.0, pool of
// 50,000-byte blocks, clean-up registered for process exit). Null when out of memory.
cmContext* cmEnsureContext();
// Zeroed memory from the context's pool (null on failure, reported fatal with "device data").
void* cmPoolGet(unsigned long bytes);
// Process-exit step: frees the pool, the model-text table and the context.
void cmLibraryCleanup();

} // namespace ORV

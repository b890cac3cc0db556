// The static solver's extraction set-up: net groups, the job built from the session, the result
// matrices kept in the session, and the line-parameter pass of the output kinds 2 and 3.
#pragma once

#include <cstdint>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// Result codes of the session's matrices.
constexpr int32_t FSVR_RESULT_RESISTANCE = 0;   // ohms
constexpr int32_t FSVR_RESULT_INDUCTANCE = 1;   // nH
constexpr int32_t FSVR_RESULT_CAPACITANCE = 2;
constexpr int32_t FSVR_RESULT_CONDUCTANCE = 3;
constexpr int32_t FSVR_RESULT_IMPEDANCE = 4;    // 4 and 5: the stored complex elements

// A matrix of the session's result: size rows of size values, real or complex by its code.
struct InductMatrix {
    int32_t size;
    double** real;      // codes 0 to 3
    cxNumber** complex; // codes 4 and 5
};

// Rebuilds the net groups, then extracts: 0 or -1 (the session's message tells why).
int32_t fsvrStaticExtract(StaticSession* session);
// Rebuilds the session's net groups from its net, centre and connection lists (0 or MEMORY).
int32_t fsvrGroupNets(StaticSession* session);
// Builds and runs the extraction job; the result rows replace the session's: 0 or -1.
int32_t fsvrInductRun(StaticSession* session);
// A new matrix for a result code; both pointers null on failure (status -1, and a message for an
// unknown code).
InductMatrix fsvrInductResult(StaticSession* session, int32_t code);
InductMatrix fsvrInductResultAlloc(StaticSession* session, int32_t code);
void fsvrInductResultFree(InductMatrix* matrix);
// The pass of Solve's kinds 2 and 3 (frequency in Hz): 0 or -1.
int32_t fsvrStaticLineParams(StaticSession* session, double frequency, FSvrRlgc* lines);

// Sets the session's status and "-I- " (status -1) or "-W- " (status -2) message.
void fsvrSessionMessage(StaticSession* session, int32_t status, const char* text);

}  // namespace ORV

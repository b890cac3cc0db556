// The static partial-element solver: resistance and inductance matrices of the cross-section's
// conductors, with skin-effect refinement. All state lives in the data root (sFSvrDat) and its
// session; lengths inside are micrometres, frequencies in the session MHz.
#pragma once

#include <cstdint>

#include "fsvr/core/TFSvrBase.h"

namespace ORV {

class TFSvrStatic : public TFSvrBase {
public:
    ~TFSvrStatic() override;
    // Makes the session (empty message, plane defaults, next geometry id 1): 0, or -1 when
    // memory runs out (null stored).
    int32_t Start(StaticSession** runSlot, const char* runName) override;
    // Frees the session with its groups, lists and result rows; clears the data root's pointer
    // when it is that session. 0.
    int32_t Release(StaticSession* session) override;
    // Merges the settings into the data root's and copies the inductance settings into the
    // session: 0, INDUCT_UNSUPPORTED, UNSUPPORTED_SOLVMODE.
    int32_t SetSettings(FSvrSettings* settings) override;
    // The data root's micrometre stack copy, the session's plane data and dielectric slabs: 0,
    // MEMORY, PARTIAL_PLANE_ERR, COND_INCOMP (plane conductivity <= 0), STACK_INCOMP (plane
    // thickness <= 0).
    int32_t SetStack(const FSvrStack* stack) override;
    // Adds the conductor to the data root's list and its rectangle to the geometry: 0, MEMORY,
    // CONDIDX_SKIP, CONDUCTOR_SHAPE_ERR, COND_INCOMP (conductivity <= 0 or a value not finite).
    int32_t AddConductor(const FSvrConductor* conductor) override;
    // Forwards to the active solver when that is another solver; DELETE_CONDUCTOR_ERR when it
    // gives -1 or cannot be reached.
    int32_t Relay(intptr_t a, intptr_t b, intptr_t c) override;
    // Kind 0: R (ohm/cm) and L (nH/cm) of result at the settings' start frequency;
    // FSVR_SOLVE_FIRST_SYSTEM the same with one refinement step (the session's INDUCTMAXREGRID
    // stays); kinds 2 and 3 the line-parameter pass; other kinds UNKNOWN_OUTREQCODE.
    int32_t Solve(FSvrRlgc* result, int32_t outputForm) override;
};

}  // namespace ORV

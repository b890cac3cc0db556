/*
 * Passes parsed stack and conductor records to the solver that ActiveSolverIndex selects in
 * SolverTable, and gives back a code, 0 for success. Conductors are changed on the way: names are
 * upper-cased and a shape is settled, by rules that depend on the settings in sFSvrDat.
 */
#include "fsvr/driver/FSvrHandOver.h"

#include <cstring>
#include <string>

#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/TFSvrBase.h"

namespace ORV {

namespace {

// Null for an index other than the two known ones, so the table is never read outside them; the
// slot itself may be null too.
TFSvrBase* activeSolver()
{
    if (ActiveSolverIndex != FSVR_STATIC_SOLVER && ActiveSolverIndex != FSVR_FINITE_SOLVER)
        return nullptr;
    return SolverTable[ActiveSolverIndex];
}

template <std::size_t N>
void upperInPlace(char (&text)[N])
{
    // Stops at the terminator or at the array's end, so a full array without a terminator is fine.
    for (std::size_t i = 0; i < N && text[i]; ++i) text[i] = TToUpperChar()(text[i]);
}

}  // namespace

int32_t fsvrSetStack(const FSvrStack* stack)
{
    if (!stack) return FSvrCode::EMPTY_STACK;
    TFSvrBase* active = activeSolver();
    if (!active) return FSvrCode::SOLVER_INCONSISTENT;
    if (ActiveSolverIndex == FSVR_FINITE_SOLVER) {
        TFSvrBase* statics = SolverTable[FSVR_STATIC_SOLVER];
        if (!statics) return FSvrCode::SOLVER_INCONSISTENT;
        if (int32_t code = statics->SetStack(stack)) return code;
    }
    return active->SetStack(stack);
}

int32_t fsvrAddConductor(FSvrConductor* conductor)
{
    if (!conductor) return FSvrCode::CONDUCTOR_SHAPE_ERR;
    upperInPlace(conductor->shape);
    upperInPlace(conductor->layer);
    const FSvrSettings* settings = sFSvrDat ? sFSvrDat->settings : nullptr;
    if (settings && std::strcmp(settings->solver, "FDEV3D") == 0) {
        if (std::strncmp(conductor->shape, "HORI", 4) != 0 &&
            std::strncmp(conductor->shape, "LONG", 4) != 0)
            fsvrCopyText(conductor->shape, conductor->yExtent > conductor->width ? "LONG" : "HORI",
                         "conductor shape");
    } else if (conductor->shape[0] == '\0') {
        fsvrCopyText(conductor->shape, "RECTANGLE", "conductor shape");
    }
    // By now the record's names and shape are settled, so with another mode the call still changes
    // the conductor and reports success without a solver seeing it.
    if (!settings || (settings->mode != 0 && settings->mode != 1)) return 0;
    TFSvrBase* active = activeSolver();
    if (!active) return FSvrCode::SOLVER_INCONSISTENT;
    return active->AddConductor(conductor);
}

int32_t fsvrAddInput(void* record, int32_t kind)
{
    switch (kind) {
    case 0:
        // Null is tested here although the callee tests it as well; for kind 1 the two codes
        // differ.
        return record ? fsvrSetStack(static_cast<const FSvrStack*>(record)) : FSvrCode::EMPTY_STACK;
    case 1:
        return record ? fsvrAddConductor(static_cast<FSvrConductor*>(record)) : FSvrCode::EMPTY_COND;
    default:
        return FSvrCode::UNKNOWN_GEOMCODE;
    }
}

}  // namespace ORV

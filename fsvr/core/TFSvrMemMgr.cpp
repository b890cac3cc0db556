/*
 * Turns exhausted memory into a printed message and a returned code that callers pass up.
 */
#include "fsvr/core/TFSvrMemMgr.h"

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"

namespace ORV {

TFSvrMemMgr::~TFSvrMemMgr() = default;

int32_t fsvrAllocFailure()
{
    fsvrMessage("\nERROR: ORV Solve API: Cannot allocate memory\n");
    return FSvrCode::MEMORY;
}

}  // namespace ORV

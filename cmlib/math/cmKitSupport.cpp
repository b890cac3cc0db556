/*
 * Allocates zeroed memory for the matrix kits, raising zero sizes to 1 so null means only failure.
 */
#include "cmlib/math/cmKitSupport.h"

#include "cmlib/core/cmReport.h"

#include <cstdlib>

namespace ORV {

void* cmKitCalloc(size_t count, size_t size)
{
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p)
        cmReport(nullptr, CM_FATAL, 2, nullptr, "matrix");
    return p;
}

} // namespace ORV

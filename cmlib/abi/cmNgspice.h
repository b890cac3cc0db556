// The simulator's code-model records as this library sees them (39.3 built with XSPICE and
// CIDER). Include only from the code-model library's own .cpp files: the simulator headers
// define many short macros.
#pragma once

// Standard headers first: the simulator's headers define macros (eq, ...) that clash with them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include "ngspice/ngspice.h"
#include "ngspice/devdefs.h"
#include "ngspice/mifdefs.h"
#include "ngspice/mifcmdat.h"
#include "ngspice/mifparse.h"
#include "ngspice/dllitf.h"
#include "ngspice/evtudn.h"
#include "ngspice/cmproto.h"
#include "ngspice/inpdefs.h"
}

#undef eq
#undef eqc
#undef hexnum

#include <cstddef>

// Layout the library relies on; a mismatch means the headers or config.h do not describe the
// simulator the library is loaded into.
static_assert(sizeof(SPICEdev) == 392, "SPICEdev layout");
static_assert(offsetof(SPICEdev, DEVinstSize) == 376, "SPICEdev instance size slot");
static_assert(sizeof(MIFinstance) == 152, "MIFinstance layout");
static_assert(offsetof(MIFinstance, callback) == 144, "MIFinstance callback slot");
static_assert(sizeof(struct coreInfo_t) == 456, "core interface layout");
static_assert(sizeof(Mif_Private_t) == 160, "code-model call record layout");
static_assert(sizeof(Mif_Conn_Info_t) == 80, "connection descriptor layout");
static_assert(sizeof(Mif_Param_Info_t) == 192, "parameter descriptor layout");
static_assert(sizeof(Mif_Inst_Var_Info_t) == 24, "instance variable descriptor layout");

namespace ORV {

// The simulator's core-interface table, stored by the simulator when it loads the library.
// Only the entries up to dllitf_cm_netlist_get_l hold what their names say (39.3 fills the
// rest shifted by two); see cmCoreCalls.cpp.
const coreInfo_t* cmCore();

// The instance whose code-model function is running: the call record's callback cell lies
// inside the instance record.
inline MIFinstance* cmInstanceOf(Mif_Private_t* mif)
{
    if (!mif || !mif->callback)
        return nullptr;
    return reinterpret_cast<MIFinstance*>(reinterpret_cast<char*>(mif->callback) -
                                          offsetof(MIFinstance, callback));
}

} // namespace ORV

/*
 * Turns a numeric result code into a printable message. The code indexes a table of names, a code
 * that finds no name gets a fallback sentence, and the chosen text is formatted into one static
 * buffer whose address is returned. The table's order therefore has to follow the values of
 * FSvrCode, with a null holding the place of each unassigned number.
 */
#include "fsvr/core/FSvrCodes.h"

#include <cstdio>

namespace ORV {

namespace {

// Names by code, 0 to 78; null marks a code without a name.
const char* const kCodeNames[79] = {
    "GENERIC", "MEMORY", "STACK_INCOMP", "COND_INCOMP", nullptr, nullptr, "SET_STACK_ERR",
    "SET_PROCESS_ERR", "CREATE_SES_ERR", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "OUTREQCDE_INCONSISTENT", "RELEASE_SES", "INDUCTPOR_ERR", nullptr, "DELETE_ELEM_ERR",
    "SET_INDUCT_ERR", "SET_CUBE_ERR", "DOTSTACK_TO_RLGRP_ERR", "INDUCT_UNSUPPORTED",
    "UNSUPPORTED_SOLVMODE", "UNSUPPORTED_SOLVER", "SET_SOLVMODE", "FOPEN_ERR", "CONDCOPY_ERR",
    "PARTIAL_PLANE_ERR", "CONDIDX_SKIP", "TLINE_ERR", "ACQUIRE_EFF_SIGMA", "RLGCMAT_SPACE_ERR",
    nullptr, "UNKNOWN_GEOMCODE", "ACQUIRE_SCATT_SIGMA", "UNKNOWN_OUTREQCODE",
    "SOLVER_INCONSISTENT", "EMPTY_STACK", "ZC_GAMMA_ERR", "EMPTY_COND", "DELETE_CONDUCTOR_ERR",
    "RLGC_INPUT", "INSERT_CONDUCTOR_ERR", "ERRX", "CONDUCTOR_SHAPE_ERR", "LCF_ERR", "GET_PROC_ERR",
    "SET_FREQ_ERR", "UNSUPPORTED_STACK_CFG", "STACK_FILE_ERR", "INDUCT_INP_FILE_ERR", nullptr,
    "CONDUCTOR_OVERLAP_ERR", "MKL_ONLY_MODE", "TCADLOG", "SP_ERR", "USAGE_ERR", "CMD_FILEMISS",
    "CMD_UNKNOWN_ARG", "FILE_LENGTH", "OPEN_FILE_ERR", "READ_FILE", "CMD_MODEL", "FILE_FORMAT_ERR",
    "FILE_UNEXPECTED", "PORT_ERR", "INPUT3D_ERR", "POLY_CND_ERR", "CANNOT_GROUP_RETURN",
    "FLOAT_CND_ERR", "GEOM_NOTFOUND", nullptr, "INVALID_MESH", "GEOMETRY_ERR", "ERROR",
    "LENGTH_REQUIRED", "IN_QUICK_MODE",
};

// Two results held at once point here and read alike; copy the first before asking for a second.
char gErrorText[256];

}  // namespace

const char* fsvrErrorName(int32_t code)
{
    const char* name = nullptr;
    // The range test comes before the look-up. Code 73 reaches the fallback through its null
    // entry, code 79 by failing this test; code 0 does have a name, GENERIC.
    if (code >= 0 && code < 79) name = kCodeNames[code];
    if (!name) name = "Unexpected error; please contact Orvane support";
    std::snprintf(gErrorText, sizeof gErrorText, "\n\nORV error: %s\n", name);
    return gErrorText;
}

}  // namespace ORV

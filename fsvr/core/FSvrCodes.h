// Result codes of the field solver. Every solver operation and "fsvr" function returns 0 or one of
// these 32-bit codes; a failure travels back up to the entry as a returned code (nothing in the
// solver ends the process).
#pragma once

#include <cstdint>

namespace ORV {

// Scoped names with implicit conversion to int32_t: FSvrCode::MEMORY.
struct FSvrCode {
    enum : int32_t {
        GENERIC = 0,
        MEMORY = 1,
        STACK_INCOMP = 2,
        COND_INCOMP = 3,
        SET_STACK_ERR = 6,
        SET_PROCESS_ERR = 7,
        CREATE_SES_ERR = 8,
        OUTREQCDE_INCONSISTENT = 15,
        RELEASE_SES = 16,
        INDUCTPOR_ERR = 17,
        DELETE_ELEM_ERR = 19,
        SET_INDUCT_ERR = 20,
        SET_CUBE_ERR = 21,
        DOTSTACK_TO_RLGRP_ERR = 22,
        INDUCT_UNSUPPORTED = 23,
        UNSUPPORTED_SOLVMODE = 24,
        UNSUPPORTED_SOLVER = 25,
        SET_SOLVMODE = 26,
        FOPEN_ERR = 27,
        CONDCOPY_ERR = 28,
        PARTIAL_PLANE_ERR = 29,
        CONDIDX_SKIP = 30,
        TLINE_ERR = 31,
        ACQUIRE_EFF_SIGMA = 32,
        RLGCMAT_SPACE_ERR = 33,
        UNKNOWN_GEOMCODE = 35,
        ACQUIRE_SCATT_SIGMA = 36,
        UNKNOWN_OUTREQCODE = 37,
        SOLVER_INCONSISTENT = 38,
        EMPTY_STACK = 39,
        ZC_GAMMA_ERR = 40,
        EMPTY_COND = 41,
        DELETE_CONDUCTOR_ERR = 42,
        RLGC_INPUT = 43,
        INSERT_CONDUCTOR_ERR = 44,
        ERRX = 45,
        CONDUCTOR_SHAPE_ERR = 46,
        LCF_ERR = 47,
        GET_PROC_ERR = 48,
        SET_FREQ_ERR = 49,
        UNSUPPORTED_STACK_CFG = 50,
        STACK_FILE_ERR = 51,
        INDUCT_INP_FILE_ERR = 52,
        CONDUCTOR_OVERLAP_ERR = 54,
        MKL_ONLY_MODE = 55,
        TCADLOG = 56,
        SP_ERR = 57,
        USAGE_ERR = 58,
        CMD_FILEMISS = 59,
        CMD_UNKNOWN_ARG = 60,
        FILE_LENGTH = 61,
        OPEN_FILE_ERR = 62,
        READ_FILE = 63,
        CMD_MODEL = 64,
        FILE_FORMAT_ERR = 65,
        FILE_UNEXPECTED = 66,
        PORT_ERR = 67,
        INPUT3D_ERR = 68,
        POLY_CND_ERR = 69,
        CANNOT_GROUP_RETURN = 70,
        FLOAT_CND_ERR = 71,
        GEOM_NOTFOUND = 72,
        INVALID_MESH = 74,
        GEOMETRY_ERR = 75,
        ERROR = 76,
        LENGTH_REQUIRED = 77,
        IN_QUICK_MODE = 78,
    };
};

// "\n\nORV error: " + the code's name + "\n"; codes without a name (unassigned, negative, above
// 78) read "Unexpected error; please contact Orvane support". The text lives in one process-wide
// buffer that the next call overwrites.
const char* fsvrErrorName(int32_t code);

}  // namespace ORV

// A failed AMI_Init says why in its message, also when the fault is a setting that is absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "common/TempDir.h"

namespace {

// Each case must both return 0 and carry its expected text. The checks are EXPECTs, so one wrong
// message does not hide the cases after it.
TEST(InitMessage, FailedInitNamesItsFault)
{
    struct Case {
        const char* params;
        // It is searched for as a substring, so it may stop short of the full line. Where it ends
        // in a newline it also pins that nothing follows on that line.
        const char* expected;  // in the message
    };
    // The DFE strings grow step by step, which pins the order in which faults are reported: with
    // DFE_PARM_NTAP 5 given the message moves on to DFE_PARM_LEVEL, with LEVEL 0.5 to
    // DFE_PARM_GAIN, and only once the DFE has its settings to the CDR's. An empty quoted value
    // counts as absent, while abc is quoted back as not a number.
    const Case cases[] = {
        // The stage and the setting are named, with the value a setting got.
        {"(rx (MDL_SUB_MODS \"DFE\"))", "AMI_Init failed: DFE: DFE_PARM_NTAP is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5))", "AMI_Init failed: DFE: DFE_PARM_LEVEL is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL \"\"))",
         "AMI_Init failed: DFE: DFE_PARM_LEVEL is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (CDR_PARM_LOCK 64))",
         "AMI_Init failed: DFE: DFE_PARM_GAIN is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (DFE_PARM_GAIN 1e-4) "
         "(DFE_PARM_NAVE 16) (CDR_PARM_LOCK 64))",
         "AMI_Init failed: CDR: CDR_PARM_LOCLEN is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (DFE_PARM_GAIN 1e-4) "
         "(DFE_PARM_NAVE 16) (CDR_PARM_LOCK 64) (CDR_PARM_LOCLEN 8) (CDR_PARM_DELTA 0.5) "
         "(CDR_PARM_ALPHA 1))",
         "AMI_Init failed: CDR: CDR_PARM_LOCTOL is absent"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP abc))",
         "AMI_Init failed: DFE: DFE_PARM_NTAP \"abc\" is not a number"},
        {"(rx (MDL_SUB_MODS \"CTLE\"))", "AMI_Init failed: CTLE: CTLE_PARM_TYPE is absent\n"},
        {"(rx (MDL_SUB_MODS \"CTLE\") (CTLE_PARM_TYPE CTLE_DATA_PEAK))",
         "AMI_Init failed: CTLE: CTLE_PARM_TYPE \"CTLE_DATA_PEAK\" is not CTLE_DATA_FILE, CTLE_DATA_PZDT or "
         "CTLE_DATA_PARM\n"},
        {"(rx (MDL_SUB_MODS \"CTLE\") (CTLE_PARM_TYPE CTLE_DATA_PARM))",
         "AMI_Init failed: CTLE: CTLE_PARM_MODE is absent: it takes CTLE_MODE_DISABLED, "
         "CTLE_MODE_PASSIVE, CTLE_MODE_AGC or CTLE_MODE_MANUAL\n"},
        {"(rx (MDL_SUB_MODS \"CTLE\") (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC))",
         "AMI_Init failed: CTLE: CTLE_PARM_PEAK is absent"},
        {"(rx (MDL_SUB_MODS \"CTLE\") (CTLE_PARM_TYPE CTLE_DATA_PARM) (CTLE_PARM_MODE CTLE_MODE_AGC) "
         "(CTLE_PARM_PEAK 5) (CTLE_PARM_BW x1))",
         "AMI_Init failed: CTLE: CTLE_PARM_BW \"x1\" is not a number"},
    };
    orvtest::TempDir dir;
    for (const Case& c : cases) {
        // The parameter string goes in through a non-const pointer, so each case passes a writable
        // copy and not the literal.
        std::string text = c.params;
        std::vector<double> ir(64, 0.0);
        ir[3] = 1.0;
        char* out = nullptr;
        char* msg = nullptr;
        void* handle = nullptr;
        // 64 samples at 1e-12 s with a bit time of 32e-12 s make an impulse response two bits
        // long, with no aggressors.
        EXPECT_EQ(0, AMI_Init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, &text[0], &out, &handle,
                              &msg))
            << c.params;
        // A msg left null becomes an empty string, which fails the search below instead of
        // crashing the test.
        const std::string message = msg ? msg : "";
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.params << ": " << message;
        // Reached with a handle only if the call made an instance in spite of the fault; it is
        // closed so that it does not outlive its case.
        if (handle)
            AMI_Close(handle);
    }
}

// Calls that cannot run name the argument; unknown stage names and a parameter string that does
// not balance are warned about (the call goes on as before).
TEST(InitMessage, NullArgumentsAndWarnings)
{
    struct Case {
        const char* what;
        const char* params;  // null: no parameter string
        bool impulse;
        // A negative value leaves the return value unchecked, so that such a case pins the message
        // alone.
        long result;
        const char* expected;  // a line of the message (its tag letter first)
        bool noHandle = false;  // AMI_memory_handle null
    };
    // Character positions in the messages count from 1. In (orvane_rx (MDL_SUB_MODS "CTLE DFE" the
    // second parenthesis is character 12 and the text is 35 long. In the last case the quote opens
    // at 19, and the two closing parentheses after PTH lie inside it, so the fault is the quote
    // and not open groups.
    const Case cases[] = {
        {"no parameter string", nullptr, true, 0, "E AMI_Init failed: AMI_parameters_in is null."},
        {"no memory handle", "(rx (MDL_SUB_MODS \"\"))", true, 0,
         "E AMI_Init failed: AMI_memory_handle is null.\n", true},
        {"no impulse matrix", "(rx (MDL_SUB_MODS \"\"))", false, 0, "E AMI_Init: impulse_matrix is null.\n"},
        {"no impulse matrix for a stage", "(rx (MDL_SUB_MODS PTH))", false, 0, "E AMI_Init: impulse_matrix is null.\n"},
        {"a typo", "(rx (MDL_SUB_MODS \"CTEL\"))", true, 1,
         "W MDL_SUB_MODS: no stage is named CTEL; it is skipped."},
        {"an unknown name before a known one", "(rx (MDL_SUB_MODS \"XYZ PTH\"))", true, 1,
         "W MDL_SUB_MODS: no stage is named XYZ; it is skipped."},
        {"groups left open", "(orvane_rx (MDL_SUB_MODS \"CTLE DFE\"", true, -1,
         "W AMI parameter string does not balance: the text ends at character 35 with 2 groups open "
         "(the innermost opened at character 12); settings may be dropped."},
        {"a group closed twice", "(rx (MDL_SUB_MODS \"\")))", true, -1,
         "W AMI parameter string does not balance: the \")\" at character 23 closes no group; "
         "settings may be dropped."},
        {"a quote left open", "(rx (MDL_SUB_MODS \"PTH))", true, -1,
         "W AMI parameter string does not balance: the text ends at character 24 inside the quote "
         "opened at character 19; settings may be dropped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.params ? c.params : "";
        std::vector<double> ir(64, 0.0);
        ir[3] = 1.0;
        char* out = nullptr;
        char* msg = nullptr;
        void* handle = nullptr;
        // The row size stays 64 when the matrix is null, so it is the pointer and not an empty
        // size that the call has to notice.
        const long result = AMI_Init(c.impulse ? ir.data() : nullptr, long(ir.size()), 0, 1e-12, 32e-12,
                                     c.params ? &text[0] : nullptr, &out,
                                     c.noHandle ? nullptr : &handle, &msg);
        if (c.result >= 0)
            EXPECT_EQ(result, c.result);
        const std::string message = msg ? msg : "";
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // In the noHandle case the local handle was not passed and is still null, so nothing is
        // closed.
        if (handle)
            AMI_Close(handle);
    }
}

}  // namespace

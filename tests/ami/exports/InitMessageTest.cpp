// A failed AMI_Init says why in its message, also when the fault is a setting that is absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "common/TempDir.h"

namespace {

TEST(InitMessage, FailedInitNamesItsFault)
{
    struct Case {
        const char* params;
        const char* expected;  // in the message
    };
    const Case cases[] = {
        // The clock recovery's numbers are absent: each reads an empty setting.
        {"(rx (MDL_SUB_MODS \"DFE\"))", "AMI_Init failed: an empty setting"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP 5) (DFE_PARM_LEVEL 0.5) (CDR_PARM_LOCK 64))",
         "AMI_Init failed: an empty setting"},
        {"(rx (MDL_SUB_MODS \"DFE\") (DFE_PARM_NTAP abc))", "AMI_Init failed: abc"},
    };
    orvtest::TempDir dir;
    for (const Case& c : cases) {
        std::string text = c.params;
        std::vector<double> ir(64, 0.0);
        ir[3] = 1.0;
        char* out = nullptr;
        char* msg = nullptr;
        void* handle = nullptr;
        EXPECT_EQ(0, AMI_Init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, &text[0], &out, &handle,
                              &msg))
            << c.params;
        const std::string message = msg ? msg : "";
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.params << ": " << message;
        if (handle)
            AMI_Close(handle);
    }
}

}  // namespace

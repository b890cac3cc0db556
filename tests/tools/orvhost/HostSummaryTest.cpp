// The example host's summary against the library itself: each call's result as the library gave
// it, AMI_Close's too when AMI_Init failed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/orvhost/OrvHost.h"

namespace {

TEST(HostSummary, AMI_CloseAfterAFailedInitIsReportedAsItWent)
{
    struct TCase {
        const char* params;
        int status;
        const char* closeLine;
    };
    const TCase cases[] = {
        // Refused at AMI_Init, which still gives a handle: AMI_Close runs and succeeds.
        {"(rx (MDL_SUB_MODS DFE)(DFE_PARM_NTAP 5x))", 3, "AMI_Close: 1\n"},
        // No instance made: there is nothing to close.
        {"", 3, "AMI_Close: not called (AMI_Init gave no handle)\n"},
        {"(rx (MDL_SUB_MODS \"\"))", 0, "AMI_Close: 1\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.params);
        orvhost::THostOptions options;
        options.library = ORV_LIBRARY_PATH;
        options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
        options.parameterText = c.params;
        options.bits = 16;
        orvhost::THostResult result;
        std::string error;
        EXPECT_EQ(orvhost::RunHost(options, result, error), c.status) << error;
        std::ostringstream summary;
        orvhost::PrintSummary(summary, result);
        EXPECT_NE(summary.str().find(c.closeLine), std::string::npos) << summary.str();
    }
}

}  // namespace

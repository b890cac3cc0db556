// Files named by AMI parameters that are no regular files (a device without end, a FIFO nobody
// writes to): AMI_Init fails at once and its message names the file and the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "common/ChildProcess.h"
#include "common/TempDir.h"

namespace {

using orvtest::RunChild;
using orvtest::TempDir;

// Each case runs AMI_Init in a child process, so a call that hangs on the file ends as a timeout
// there and does not block the test run. The child passes the message back through the report file
// and the result as its exit status.
TEST(HostileFiles, InitRefusesDevicesAndFifosNamedByParameters)
{
    TempDir dir;
    const std::string fifo = dir.File("table.csv");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string fifoEns = dir.File("table.ens");
    ASSERT_EQ(0, ::mkfifo(fifoEns.c_str(), 0600));
    struct TCase {
        const char* what;
        std::string file;
        std::string params;  // with @ for the file
    };
    const std::string ctle = "(rx (MDL_SUB_MODS \"CTLE\") (CTLE_PARM_TYPE CTLE_DATA_FILE) "
                             "(CTLE_PARM_INDX 1) (CTLE_PARM_FILE \"@\"))";
    const std::string preset = "(rx (MDL_SUB_MODS \"PTH\") (MDL_IDX_FILE \"@\") (MDL_IDX_VALU 0))";
    const TCase cases[] = {
        {"CTLE table on an endless device", "/dev/zero", ctle},
        {"CTLE table on a FIFO", fifo, ctle},
        {"preset table on an endless device", "/dev/zero", preset},
        {"preset table on a FIFO", fifo, preset},
        {"encrypted preset table on a FIFO", fifoEns, preset},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string params = c.params;
        // Replaces the first @ only; each parameter string holds exactly one.
        params.replace(params.find('@'), 1, c.file);
        const orvtest::TChildResult r = RunChild(dir, [&](const std::string& report) {
            std::vector<double> ir(256, 0.0);
            // An impulse of unit area: 1e12 high over one 1 ps sample.
            ir[10] = 1.0 / 1e-12;
            std::vector<char> text(params.begin(), params.end());
            text.push_back('\0');
            char* out = nullptr;
            char* msg = nullptr;
            void* handle = nullptr;
            const long result = AMI_Init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, text.data(),
                                         &out, &handle, &msg);
            orvtest::WriteFile(report, msg ? msg : "");
            if (handle)
                AMI_Close(handle);
            return int(result);
        }, 20);
        // Checked in this order because the exit status means something only once the child has
        // ended by itself.
        ASSERT_FALSE(r.timedOut) << "AMI_Init did not return";
        ASSERT_TRUE(r.exited) << "signal " << r.signal;
        // The status is AMI_Init's own result, where 1 is success, so 0 here is the expected
        // refusal and not a clean run.
        EXPECT_EQ(0, r.status) << "AMI_Init reported success: " << r.report;
        EXPECT_NE(std::string::npos, r.report.find(c.file + " is not a regular file")) << r.report;
    }
}

}  // namespace

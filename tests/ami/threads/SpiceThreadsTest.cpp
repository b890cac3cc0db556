// The SPICE stage's embedded simulator in one thread beside a CTLE and DFE in another (a process
// with libngspice: not run under AddressSanitizer, whose leak check meets the simulator's own).
#include "ThreadsHost.h"

using namespace amithreads;

namespace {

TEST_F(AmiThreads, SpiceStageBesideCtleAndDfeGivesTheSerialResults)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok()) << LibraryPath() << ": " << dlerror();
    if (!lib.simulator)
        GTEST_SKIP() << "no SPICE stage in this build";
    const std::string ckt = mDir.Write("rc.sp",
                                       "* first-order low pass\n"
                                       ".subckt RCLP inp inn outp outn\n"
                                       "E1 a outn inp inn 1\n"
                                       "R1 a outp 100\n"
                                       "C1 outp outn 50f\n"
                                       ".ends\n");
    const std::vector<TJob> jobs = {
        {"SPICE", "(spc (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME RCLP))",
         500, 2000},
        {"CTLE DFE", AmiFileText(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami"), 333,
         8000},
    };
    const std::vector<std::string> failures = RunThreads(lib, jobs, {{0}, {1}});
    EXPECT_TRUE(failures.empty()) << Join(failures);
}

}  // namespace

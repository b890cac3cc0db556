// The heap that loads and unloads of the real OrvaneAMI.so leave, counted by the C library's
// allocator in a child process. Unsanitized ("plain"): AddressSanitizer's interceptor of
// __cxa_atexit registers an exit entry of its own, kept to the end of the process, for each
// static object a load registers (some 7 KB a load of this library).
#include <gtest/gtest.h>

#include <filesystem>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/LibraryCalls.h"
#include "common/TempDir.h"
#include "tools/orvhost/OrvHost.h"

namespace {

using orvtest::Init;
using orvtest::LibraryPath;
using orvtest::Report;
using orvtest::TInitCall;

// One run of the example host, loading and unloading the library; every third run with a second
// copy (another file) loaded around it, which holds the records the copies share while the
// first is unloaded and works on after it.
int OneRun(int run, const std::string& secondCopy, const std::string& report)
{
    ORV::TAmiLibrary other;
    std::string error;
    if (run % 3 == 1 && !other.Load(secondCopy, error)) {
        Report(report, error);
        return 2;
    }
    orvhost::THostOptions options;
    options.library = LibraryPath();
    options.impulse = std::string(ORV_SOURCE_DIR) + "/examples/channel_ir.csv";
    if (run % 2)
        options.parameters = std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami";
    else
        options.parameterText = "(rx (MDL_SUB_MODS \"\"))";
    options.bits = 64;
    options.blockSize = 512;
    orvhost::THostResult result;
    if (orvhost::RunHost(options, result, error) != 0) {
        Report(report, error + result.initMessage);
        return 3;
    }
    if (other.IsLoaded()) {
        std::vector<double> ir(64, 0.0);
        ir[0] = 1.0;
        const TInitCall call =
            Init(other, "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                        "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)"
                        "(CTLE_PARM_BOOST 6))",
                 ir);
        if (call.result != 1 || other.close(call.handle) != 1) {
            Report(report, call.msg);
            return 4;
        }
    }
    return 0;
}

// A host that loads the library for each run and unloads it after: the tables made at load (the
// code-model device table, the line layouts) went with it, 0.9 MB a load were left on the heap;
// then the records the copies share and the table of FFTW plans, about 1 KB a load.
TEST(AmiLibraryHeap, EachLoadAndUnloadLeavesTheHeapAsItWas)
{
    orvtest::TempDir dir;
    const std::string second = dir.File("second copy.so");
    std::filesystem::copy_file(LibraryPath(), second);
    const orvtest::TChildResult r = orvtest::RunChild(dir, [&](const std::string& report) {
        // The loader's own tables grow over the first loads.
        const int runs = 32, settled = 16;
        std::size_t before = 0;
        for (int run = 0; run < runs; ++run) {
            if (run == settled)
                before = mallinfo2().uordblks;
            // In a thread of its own, whose cache of freed blocks (the C library's allocator
            // keeps one a thread) goes back to the heap when it ends.
            int status = 0;
            std::thread([&] { status = OneRun(run, second, report); }).join();
            if (status != 0)
                return status;
        }
        const double perRun = (double(mallinfo2().uordblks) - double(before)) / (runs - settled);
        Report(report, "heap kept per run: " + std::to_string(perRun) + " bytes");
        return perRun < 128 ? 0 : 5;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.status, 0) << r.report << r.out;
}

}  // namespace

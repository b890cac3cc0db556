// A fresh process whose first use of the library meets in eight threads: nothing runs alone
// first, so the tables the library makes at first use (the file patterns of the csv and raw
// writers behind the CTLE dump and the filter report, of the raw reader behind the SPICE stage's
// program mode) are first asked for by several threads at once. This program holds only this
// test, so that every run of it starts cold.
#include "ThreadsHost.h"

#include <sys/stat.h>

using namespace amithreads;

namespace {

// A raw result of v(vout) over a second: what the stand-in simulator hands back.
std::string RawResult()
{
    std::string text = "Title: stand-in\nDate: now\nPlotname: Transient Analysis\nFlags: real\n"
                       "No. Variables: 2\nNo. Points: 2\nVariables:\n\t0\ttime\ttime\n"
                       "\t1\tv(vout)\tvoltage\nBinary:\n";
    const double values[4] = {0.0, 0.1, 1.0, 0.2};
    text.append(reinterpret_cast<const char*>(values), sizeof values);
    return text;
}

TEST_F(AmiThreads, FirstUseOfTheLibraryMeetsInEightThreads)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok()) << LibraryPath() << ": " << dlerror();
    const std::string raw = mDir.Write("result.raw", RawResult());
    const std::string simulator =
        mDir.Write("simulator.sh", "#!/bin/sh\n# -b -n -r RESULT DECK\ncp '" + raw + "' \"$4\"\n");
    ASSERT_EQ(::chmod(simulator.c_str(), 0700), 0);
    const std::string ckt = mDir.Write("rc.sp", ".subckt RCLP inp inn outp outn\n"
                                                "R1 inp outp 100\n"
                                                ".ends\n");
    // Kinds of job, each run by two threads; the files a job names are its thread's own.
    const auto job = [&](int thread) -> TJob {
        const std::string t = std::to_string(thread);
        switch (thread % 4) {
        case 0:
            return {"CTLE dump", "(ctle (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                                 "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 10)"
                                 "(CTLE_PARM_BOOST 6)(CTLE_OUPT_FILE ctle" + t + ".csv))",
                    333, 999};
        case 1:
            return {"filter report", "(bw (MDL_SUB_MODS DSP)(AMI_DSP_FTNAME FLT_NAME_BUTTER)"
                                     "(AMI_DSP_FTFORM FLT_FORM_DIRECT2)(AMI_DSP_ORDER 4)"
                                     "(AMI_DSP_FC 2e10)(AMI_DSP_FILE dsp" + t + ".txt))",
                    400, 800};
        case 2:
            if (lib.simulator)
                return {"SPICE program", "(spc (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt +
                                             "\")(SPC_SUB_NAME RCLP)(SPC_EXE_FILE \"" +
                                             simulator + "\"))",
                        200, 400};
            return {"DFE", "(dfe (MDL_SUB_MODS DFE)(DFE_PARM_GAIN 1e-4)(DFE_PARM_NTAP 5)"
                           "(DFE_PARM_LEVEL 0.5)(DFE_PARM_NAVE 16)(CDR_PARM_DELTA 0.5)"
                           "(CDR_PARM_ALPHA 1)(CDR_PARM_LOCK 64)(CDR_PARM_LOCTOL 2)"
                           "(CDR_PARM_LOCLEN 8))",
                    256, 1024};
        default:
            return {"proxy", "(prox (IBISAMI_PROXY_TYPE x)(ORVPROXY_LOAD_LIBS \"" FAKE_USER_AMI
                             "\")(ORVANE_PROXY_LIBID prox" + t + "))",
                    128, 512};
        }
    };
    // The test's own first use of std::regex (TRun's message filter) fills the C++ library's
    // character tables: made here, before the threads, so that only the library starts cold.
    std::regex_replace(std::string("/orvspice-x/"), std::regex("/orvspice-[^/]+/"), "/");
    const int threads = 8;
    std::vector<TResult> results(threads);
    TBarrier start(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            TRun run(lib, job(t));
            start.Wait();
            run.Init();
            while (run.Step()) {
            }
            run.Close();
            results[std::size_t(t)] = run.Result();
        });
    for (std::thread& t : running)
        t.join();
    // The two threads of a kind give the same results; their messages differ by file names.
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(job(t).name + " in thread " + std::to_string(t));
        TResult& r = results[std::size_t(t)];
        EXPECT_EQ(r.initResult, 1) << r.message;
        EXPECT_EQ(std::count(r.results.begin(), r.results.end(), 1L), long(r.results.size()));
        EXPECT_EQ(r.closeResult, 1);
        r.message.clear();
    }
    for (int t = 4; t < threads; ++t)
        EXPECT_EQ(Difference(results[std::size_t(t)], results[std::size_t(t - 4)]), "")
            << job(t).name;
    // The older build (no simulator) writes no CTLE dump.
    for (int t = 0; t < threads; t += 4) {
        EXPECT_EQ(orvtest::FileExists(mDir.File("ctle" + std::to_string(t) + ".csv")),
                  lib.simulator);
        EXPECT_TRUE(orvtest::FileExists(mDir.File("dsp" + std::to_string(t + 1) + ".raw")));
    }
}

}  // namespace

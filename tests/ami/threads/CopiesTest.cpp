// Two copies of the library from two files in one process (a host that loads a Tx and an Rx model,
// or lanes from copies, RTLD_LOCAL), their instances run from threads: chains whose stages use
// FFTW (the CTLE's curve and the convolutions) and GSL (the CTLE's table, FFEOPT's solve): every
// result equals the serial one, the host's own FFTW planning in another thread meanwhile
// included, and the host's GSL error handler is in place again at the end. In the full build the
// SPICE stages of both copies meet in the process's one embedded simulator. The second copy may
// be of the other build (ORV_AMI_SECOND_LIBRARY names its file): each copy's results are then its
// own, and the state the copies share is shared all the same, whichever build is loaded first.
#include "ThreadsHost.h"

#include <fftw3.h>
#include <gsl/gsl_errno.h>

#include <atomic>

using namespace amithreads;

namespace {

void HostGslHandler(const char*, const char*, int, int) {}

// The handler in place now (read by swapping it out and back).
gsl_error_handler_t* CurrentGslHandler()
{
    gsl_error_handler_t* current = gsl_set_error_handler(nullptr);
    gsl_set_error_handler(current);
    return current;
}

class AmiCopies : public AmiThreads {
protected:
    void SetUp() override
    {
        AmiThreads::SetUp();
        const char* second = std::getenv("ORV_AMI_SECOND_LIBRARY");
        mOtherBuild = second && *second;
        const std::vector<std::string> sources = {LibraryPath(),
                                                  mOtherBuild ? second : LibraryPath()};
        const std::vector<std::string> names = {"OrvaneAMI-tx.so", "OrvaneAMI-rx.so"};
        for (std::size_t c = 0; c < 2; ++c) {
            const std::string bytes = orvtest::ReadFile(sources[c]);
            ASSERT_FALSE(bytes.empty()) << sources[c];
            const std::string path = mDir.File(names[c]);
            orvtest::WriteFile(path, bytes);
            mCopies.emplace_back(new TLibrary(path));
            ASSERT_TRUE(mCopies.back()->Ok()) << path << ": " << dlerror();
        }
        ASSERT_NE(mCopies[0]->handle, mCopies[1]->handle) << "the copies were loaded as one";
        mLibs = {mCopies[0].get(), mCopies[1].get()};
        mJobs = Jobs();
    }

    // The chains, each in two block sizes.
    std::vector<TJob> Jobs()
    {
        const std::string table =
            mDir.Write("ctle.csv", "FREQ,MAG,PHASE\n0,1,0\n5e9,1.5,-40\n1e10,2,-80\n2e10,1,-160\n");
        const std::string pulse = mDir.Write(
            "pulse.csv", "time,pulse\n0,0\n1e-10,0\n2e-10,0.05\n3e-10,0.25\n4e-10,0.9\n"
                         "5e-10,0.4\n6e-10,0.15\n7e-10,0.02\n8e-10,0\n9e-10,0\n");
        struct TChain {
            const char* name;
            std::string params;
        };
        std::vector<TChain> chains = {
            {"CTLE curve and FFE", "(tx (MDL_SUB_MODS \"CTLE FFE\")(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                                   "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)"
                                   "(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6)(FFE_PARM_PRE1 -0.1)"
                                   "(FFE_PARM_MAIN 0.65)(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0.05)"
                                   "(FFE_PARM_POS3 0))"},
            {"CTLE table", "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_FILE)"
                           "(CTLE_PARM_INDX 1)(CTLE_PARM_FILE \"" + table + "\"))"},
            {"FFEOPT", "(opt (MDL_SUB_MODS FFEOPT)(AMI_FFEO_CHAN \"" + pulse +
                           "\")(AMI_FFEO_NPRE 1)(AMI_FFEO_NPOS 2))"},
            {"builtin.ami", AmiFileText(std::string(ORV_SOURCE_DIR) + "/examples/builtin.ami")},
        };
        std::vector<TJob> jobs;
        for (const TChain& chain : chains)
            for (int block : {333, 1024})
                jobs.push_back({std::string(chain.name) + " block " + std::to_string(block),
                                chain.params, block, 2048});
        return jobs;
    }

    // Each of the threads takes jobs from its own place in the list, every other one going the
    // other way round; its places alternate between the copies.
    std::vector<std::vector<int>> Orders(int threads, int perThread) const
    {
        const int count = int(mJobs.size());
        std::vector<std::vector<int>> orders(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t)
            for (int k = 0; k < perThread; ++k)
                orders[std::size_t(t)].push_back(t % 2 ? (3 * t + count - 2 * k + 4 * count) % count
                                                       : (3 * t + 2 * k) % count);
        return orders;
    }

    // The SPICE stage's job (full build).
    TJob SpiceJob()
    {
        const std::string ckt = mDir.Write("rc.sp", "* first-order low pass\n"
                                                    ".subckt RCLP inp inn outp outn\n"
                                                    "E1 a outn inp inn 1\n"
                                                    "R1 a outp 100\n"
                                                    "C1 outp outn 50f\n"
                                                    ".ends\n");
        return {"SPICE", "(spc (MDL_SUB_MODS SPICE)(SPC_CKT_FILE \"" + ckt + "\")(SPC_SUB_NAME RCLP))",
                250, 2000};
    }

    std::vector<std::unique_ptr<TLibrary>> mCopies;
    std::vector<const TLibrary*> mLibs;
    std::vector<TJob> mJobs;
    bool mOtherBuild = false;  // the second copy is of the other build
};

// Two more copies, loaded by two threads at the same moment: all four use one record of what
// the copies share (the loader runs their load-time initialisers one at a time).
TEST_F(AmiCopies, CopiesLoadedAtOnceByTwoThreadsShareOneRecord)
{
    const std::string bytes = orvtest::ReadFile(LibraryPath());
    std::vector<std::unique_ptr<TLibrary>> more(2);
    TBarrier start(2);
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < 2; ++c) {
        const std::string path = mDir.File("OrvaneAMI-lane" + std::to_string(c) + ".so");
        orvtest::WriteFile(path, bytes);
        threads.emplace_back([&, c, path] {
            start.Wait();
            more[c].reset(new TLibrary(path));
        });
    }
    for (std::thread& t : threads)
        t.join();
    const std::vector<const TLibrary*> all = {mCopies[0].get(), mCopies[1].get(), more[0].get(),
                                              more[1].get()};
    // Every copy has the foundation's record; those of the full build the simulator's too.
    for (const std::string name : {"OrvaneFoundationRecordV1", "OrvaneProcessRecordV1"}) {
        std::vector<void*> records;
        for (const TLibrary* lib : all) {
            ASSERT_TRUE(lib->Ok());
            if (name == "OrvaneProcessRecordV1" && !lib->simulator)
                continue;
            auto fn = reinterpret_cast<void* (*)()>(dlsym(lib->handle, name.c_str()));
            ASSERT_NE(fn, nullptr) << name;
            records.push_back(fn());
        }
        if (records.empty())
            continue;
        EXPECT_NE(records[0], nullptr) << name;
        EXPECT_EQ(std::count(records.begin(), records.end(), records[0]),
                  std::ptrdiff_t(records.size()))
            << name;
    }
}

TEST_F(AmiCopies, EachCopyAloneGivesTheSameResults)
{
    for (const TJob& job : mJobs) {
        const TResult first = RunAlone(*mCopies[0], job), second = RunAlone(*mCopies[1], job);
        EXPECT_EQ(first.initResult, 1) << job.name << "\n" << first.message;
        EXPECT_EQ(second.initResult, 1) << job.name << "\n" << second.message;
        if (!mOtherBuild)
            EXPECT_EQ(Difference(second, first), "") << job.name;
    }
}

// The bar: two copies, two threads, three trials.
TEST_F(AmiCopies, TwoCopiesInTwoThreadsGiveTheSerialResultsInThreeTrials)
{
    for (int trial = 1; trial <= 3; ++trial) {
        const std::vector<std::string> failures = RunThreads(mLibs, mJobs, Orders(2, 12));
        EXPECT_TRUE(failures.empty()) << "trial " << trial << ":\n" << Join(failures);
    }
}

// Sixteen threads of both copies, while a thread of the host plans and destroys FFTW plans of
// its own all the time, with its own GSL error handler in place.
TEST_F(AmiCopies, SixteenThreadsOfTwoCopiesBesideTheHostsFftwGiveTheSerialResults)
{
    gsl_error_handler_t* const before = gsl_set_error_handler(HostGslHandler);
    std::atomic<bool> stop{false};
    std::atomic<long> hostPlans{0};
    std::thread host([&] {
        std::vector<double> in(512, 0.5);
        std::vector<fftw_complex> out(512);
        for (int n = 17; !stop.load(); n = n % 500 + 17) {
            fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
            ASSERT_NE(plan, nullptr);
            fftw_execute(plan);
            fftw_destroy_plan(plan);
            ++hostPlans;
        }
    });
    const std::vector<std::string> failures = RunThreads(mLibs, mJobs, Orders(16, 4));
    stop = true;
    host.join();
    EXPECT_TRUE(failures.empty()) << Join(failures);
    EXPECT_GT(hostPlans.load(), 0);
    EXPECT_EQ(CurrentGslHandler(), &HostGslHandler) << "the host's GSL error handler was lost";
    gsl_set_error_handler(before);
}

// A SPICE stage of each copy at the same time, in two threads beside the other chains: the copies
// share the one simulator and its lock. Two circuits take turns in it, so each stage simulates its
// input history again after the other's blocks: the waves equal the serial ones within the
// simulator's tolerances, everything else exactly.
TEST_F(AmiCopies, SpiceStagesOfBothCopiesTakeTurnsInTheOneSimulator)
{
    if (!mCopies[0]->simulator || !mCopies[1]->simulator)
        GTEST_SKIP() << "no SPICE stage in a copy";
    const TJob spice = SpiceJob();
    const TResult serial = RunAlone(*mCopies[0], spice);
    ASSERT_EQ(serial.initResult, 1) << serial.message;
    for (int trial = 1; trial <= 3; ++trial) {
        std::vector<TResult> results(2);
        TBarrier start(3), block(2);
        std::vector<std::thread> threads;
        // The two stages go block for block, so that the other's circuit runs before each block.
        for (std::size_t c = 0; c < 2; ++c)
            threads.emplace_back([&, c] {
                TRun run(*mCopies[c], spice);
                start.Wait();
                run.Init();
                for (bool more = true; more;) {
                    block.Wait();
                    more = run.Step();
                }
                run.Close();
                results[c] = run.Result();
            });
        std::vector<std::string> failures;
        threads.emplace_back([&] {
            start.Wait();
            failures = RunThreads(mLibs, mJobs, Orders(2, 2));
        });
        for (std::thread& t : threads)
            t.join();
        EXPECT_TRUE(failures.empty()) << "trial " << trial << ":\n" << Join(failures);
        for (std::size_t c = 0; c < 2; ++c) {
            TResult r = results[c];
            ASSERT_EQ(r.wave.size(), serial.wave.size());
            double most = 0.0, peak = 0.0;
            for (std::size_t i = 0; i < r.wave.size(); ++i) {
                most = std::max(most, std::fabs(r.wave[i] - serial.wave[i]));
                peak = std::max(peak, std::fabs(serial.wave[i]));
            }
            // The simulator's relative tolerance, 1e-3.
            EXPECT_LE(most, 1e-3 * peak) << "copy " << c + 1 << ", trial " << trial;
            r.wave = serial.wave;
            EXPECT_EQ(Difference(r, serial), "") << "copy " << c + 1 << ", trial " << trial;
        }
    }
}

}  // namespace

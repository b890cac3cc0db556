// What a work item of the extraction throws, in a parallel region or not, ends the solve with its
// result code and cause instead of ending the process.
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "StaticRoot.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrWorkerFailure.h"
#include "fsvr/static/FSvrStaticTuning.h"

namespace {

using namespace ORV;
using orvtest::StaticRoot;

enum class Thrown { RUNTIME, MEMORY, INTEGER };

// The hook's target: the region, the item and what it throws there; whether it fired in a team.
const char* gRegion = "";
int32_t gItem = 0;
Thrown gThrown = Thrown::RUNTIME;
std::atomic<int> gFired{0};
std::atomic<bool> gInTeam{false};

void failingItem(const char* region, int32_t item)
{
    if (std::strcmp(region, gRegion) != 0 || item != gItem) return;
    ++gFired;
#ifdef _OPENMP
    if (omp_get_num_threads() > 1) gInTeam = true;
#endif
    switch (gThrown) {
    case Thrown::RUNTIME:
        throw std::runtime_error("injected fault");
    case Thrown::MEMORY:
        throw std::bad_alloc();
    case Thrown::INTEGER:
        throw 42;
    }
}

// Signal bars (w x 35 um, 150 um apart) and a return bar at 1 GHz, with the given threads.
int32_t SolveBars(StaticRoot& s, int signals, int32_t threads, std::vector<double>* r, double w = 100)
{
    fsvrStaticTuning().threads = threads;
    for (int k = 0; k < signals; ++k) s.Rect((w + 150.0) * k, 0, w, 35, static_cast<int16_t>(k + 1));
    s.Rect((w + 150.0) * signals, 0, w, 35, 0);
    s.Frequency(1e9);
    std::vector<double> l;
    return s.Solve(signals, r, &l);
}

struct HookScope {
    HookScope() { fsvrSetWorkerHook(failingItem); }
    ~HookScope() { fsvrSetWorkerHook(nullptr); }
};

TEST(FSvrWorkerFailure, AThrowingWorkItemFailsTheSolveWithItsCause)
{
    const struct {
        const char* name;
        const char* region;
        int32_t item;
        int signals;
        double width;  // um
        int32_t threads;
        Thrown thrown;
        bool team;  // the item runs in a team of threads
        const char* message;
    } cases[] = {
        {"excitation worker", "excitation", 1, 3, 100, 2, Thrown::RUNTIME, true,
         "-I- Failure in INDUCT (excitation of conductor 2): injected fault"},
        {"serial excitation", "excitation", 2, 3, 100, 1, Thrown::RUNTIME, false,
         "-I- Failure in INDUCT (excitation of conductor 3): injected fault"},
        {"worker's model", "model", 0, 2, 100, 2, Thrown::RUNTIME, true,
         "-I- Failure in INDUCT (excitation of conductor 1): injected fault"},
        {"kernel row", "kernel", 40, 1, 400, 2, Thrown::RUNTIME, true,
         "-I- Failure in INDUCT (excitation of conductor 1): injected fault"},
        {"assembly row", "assembly", 40, 1, 400, 2, Thrown::RUNTIME, true,
         "-I- Failure in INDUCT (excitation of conductor 1): injected fault"},
        {"not an exception class", "excitation", 0, 2, 100, 2, Thrown::INTEGER, true,
         "-I- Failure in INDUCT (excitation of conductor 1): unknown exception"},
        {"memory in a worker", "excitation", 1, 2, 100, 2, Thrown::MEMORY, true,
         "-I- Memory Failure in INDUCT"},
        {"memory in a kernel row", "kernel", 40, 1, 400, 2, Thrown::MEMORY, true,
         "-I- Memory Failure in INDUCT"},
    };
    const FSvrStaticTuning saved = fsvrStaticTuning();
    for (const auto& c : cases) {
        gRegion = c.region;
        gItem = c.item;
        gThrown = c.thrown;
        gFired = 0;
        gInTeam = false;
        std::vector<double> r;
        StaticRoot s('L');
        {
            HookScope hook;
            EXPECT_EQ(SolveBars(s, c.signals, c.threads, &r, c.width), FSvrCode::TLINE_ERR) << c.name;
        }
        EXPECT_STREQ(s.session()->message, c.message) << c.name;
        EXPECT_GE(gFired.load(), 1) << c.name;
#ifdef _OPENMP
        if (omp_get_thread_limit() > 1) EXPECT_EQ(gInTeam.load(), c.team) << c.name;
#endif
        fsvrStaticTuning() = saved;
    }
}

// After a failed solve the next one on the same set-up gives the result of a solve that never
// failed.
TEST(FSvrWorkerFailure, TheSolveAfterAFailureIsWhole)
{
    const FSvrStaticTuning saved = fsvrStaticTuning();
    std::vector<double> clean, again;
    {
        StaticRoot s('L');
        ASSERT_EQ(SolveBars(s, 3, 2, &clean), 0) << s.session()->message;
    }
    StaticRoot s('L');
    gRegion = "excitation";
    gItem = 1;
    gThrown = Thrown::RUNTIME;
    {
        HookScope hook;
        ASSERT_EQ(SolveBars(s, 3, 2, &again), FSvrCode::TLINE_ERR);
    }
    std::vector<double> l;
    ASSERT_EQ(s.Solve(3, &again, &l), 0) << s.session()->message;
    EXPECT_EQ(again, clean);
    fsvrStaticTuning() = saved;
}

}  // namespace

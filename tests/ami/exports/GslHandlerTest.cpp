// GSL's error handler belongs to the host: the library switches it off only while its own calls
// run (GSL's default handler aborts the process) and puts the host's one back afterwards.
#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "ami/exports/ExportCalls.h"
#include "ami/model/TStageRegistry.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"
#include "common/TempDir.h"
#include "foundation/GslErrorGuard.h"

namespace {

int gHostHandlerCalls = 0;

void HostHandler(const char*, const char*, int, int)
{
    ++gHostHandlerCalls;
}

// A GSL call that signals an error: linear interpolation over x values that do not increase.
int FailingGslCall()
{
    const double x[3] = {0.0, 0.0, 1.0}, y[3] = {1.0, 2.0, 3.0};
    gsl_interp* interp = gsl_interp_alloc(gsl_interp_linear, 3);
    const int status = gsl_interp_init(interp, x, y, 3);
    gsl_interp_free(interp);
    return status;
}

// The handler in place now (read by swapping it out and back).
gsl_error_handler_t* CurrentHandler()
{
    gsl_error_handler_t* current = gsl_set_error_handler(nullptr);
    gsl_set_error_handler(current);
    return current;
}

// A stage whose every step makes the failing GSL call, standing for the library's GSL users.
class TGslProbe : public ORV::TSubStage {
public:
    TGslProbe() : TSubStage("XGSL", 0, nullptr) {}
    TGslProbe(ORV::TAMIParam& tree, ORV::TAMIModel* owner) : TSubStage("XGSL", 0, owner)
    {
        DefineKeys(tree);
    }
    bool DefineKeys(ORV::TAMIParam&) override { return true; }
    bool KeepsState() const override { return false; }
    ORV::TSubStage* Clone(ORV::TAMIParam& tree, ORV::TAMIModel* owner) override
    {
        return new TGslProbe(tree, owner);
    }
    bool Setup() override
    {
        statuses.push_back(FailingGslCall());
        return true;
    }
    bool Reset() override { return true; }
    bool Process(double*, int, double*) override
    {
        statuses.push_back(FailingGslCall());
        return true;
    }
    static std::vector<int> statuses;
};
std::vector<int> TGslProbe::statuses;

ORV_REGISTER_STAGE(TGslProbe);

TEST(GslHandler, GuardSwitchesTheHandlerOffAndBackEvenWhenNested)
{
    gsl_error_handler_t* before = gsl_set_error_handler(HostHandler);
    gHostHandlerCalls = 0;
    {
        const ORV::TGslErrorGuard outer;
        {
            const ORV::TGslErrorGuard inner;
            EXPECT_EQ(GSL_EINVAL, FailingGslCall());
        }
        EXPECT_EQ(GSL_EINVAL, FailingGslCall());
        EXPECT_NE(&HostHandler, CurrentHandler());
    }
    EXPECT_EQ(0, gHostHandlerCalls);
    EXPECT_EQ(&HostHandler, CurrentHandler());
    EXPECT_EQ(GSL_EINVAL, FailingGslCall());
    EXPECT_EQ(1, gHostHandlerCalls);  // outside the guard the host's handler serves again
    gsl_set_error_handler(before);
}

// Calls of two threads overlap without nesting: the first to come leaves while the other still
// runs. The handler stays off until the last one leaves, and then the host's is back.
TEST(GslHandler, OverlappingGuardsOfThreadsRestoreTheHostsHandlerWhenTheLastLeaves)
{
    gsl_error_handler_t* before = gsl_set_error_handler(HostHandler);
    gHostHandlerCalls = 0;
    std::thread second;
    {
        std::unique_ptr<ORV::TGslErrorGuard> first(new ORV::TGslErrorGuard);
        std::promise<void> entered, firstLeft, done;
        std::future<void> hasEntered = entered.get_future();
        std::future<void> hasFirstLeft = firstLeft.get_future(), isDone = done.get_future();
        second = std::thread([&] {
            const ORV::TGslErrorGuard guard;
            entered.set_value();
            hasFirstLeft.wait();
            EXPECT_EQ(GSL_EINVAL, FailingGslCall());
            EXPECT_NE(&HostHandler, CurrentHandler());
            isDone.wait();
        });
        hasEntered.wait();
        first.reset();
        firstLeft.set_value();
        EXPECT_NE(&HostHandler, CurrentHandler());
        done.set_value();
        second.join();
    }
    EXPECT_EQ(0, gHostHandlerCalls);
    EXPECT_EQ(&HostHandler, CurrentHandler());
    gsl_set_error_handler(before);
}

TEST(GslHandler, ExportsNeverCallTheHostsHandlerAndLeaveItInPlace)
{
    orvtest::TempDir dir;
    gsl_error_handler_t* before = gsl_set_error_handler(HostHandler);
    gHostHandlerCalls = 0;
    TGslProbe::statuses.clear();

    char params[] = "(rx (MDL_SUB_MODS \"XGSL\"))";
    void* handle = orvtest::InitInstance(params);
    EXPECT_EQ(&HostHandler, CurrentHandler());
    char* out = nullptr;
    std::vector<double> wave(64, 0.5), clocks(65, -1.0);
    EXPECT_EQ(1, AMI_GetWave(wave.data(), long(wave.size()), clocks.data(), &out, handle));
    EXPECT_EQ(&HostHandler, CurrentHandler());
    AMI_Resolve(32e-12, params, &out);
    AMI_Resolve_Close(out);
    EXPECT_EQ(1, AMI_Close(handle));
    EXPECT_EQ(&HostHandler, CurrentHandler());

    // The stage met its GSL errors as return codes; the host's handler never ran.
    ASSERT_FALSE(TGslProbe::statuses.empty());
    for (int status : TGslProbe::statuses)
        EXPECT_EQ(GSL_EINVAL, status);
    EXPECT_EQ(0, gHostHandlerCalls);
    gsl_set_error_handler(before);
}

}  // namespace

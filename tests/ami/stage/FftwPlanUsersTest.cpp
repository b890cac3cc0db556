// FFTW plans and the AMI instances: each open instance is a user of the plans, so they stay while
// any instance is open, and while any other user (a code-model device) holds them after the last
// instance closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "ami/model/LastInstanceHooks.h"
#include "foundation/fft/FftwPlans.h"

namespace ORV {
namespace {

void* Open(const std::string& params)
{
    std::vector<double> impulse(4096, 0.0);
    impulse[0] = 1.0;
    std::string text = params;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    EXPECT_EQ(AMI_Init(impulse.data(), 4096, 0, 1e-12, 1e-10, &text[0], &out, &handle, &msg), 1);
    return handle;
}

const std::string kCtle = "(p (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                          "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)"
                          "(CTLE_PARM_BOOST 10))";

TEST(FftwPlanUsers, ReleasedWhenTheLastInstanceCloses)
{
    const int before = gOpenInstanceCount();
    const int users = gFftwPlanUsers();
    void* first = Open(kCtle);
    void* second = Open(kCtle);
    EXPECT_EQ(gOpenInstanceCount(), before + 2);
    EXPECT_EQ(gFftwPlanUsers(), users + 2);
    EXPECT_GT(gFftwPlanCount(), 0u);
    EXPECT_EQ(AMI_Close(first), 1);
    EXPECT_GT(gFftwPlanCount(), 0u);
    EXPECT_EQ(AMI_Close(second), 1);
    EXPECT_EQ(gOpenInstanceCount(), before);
    EXPECT_EQ(gFftwPlanUsers(), users);
    if (users == 0)
        EXPECT_EQ(gFftwPlanCount(), 0u);
}

// A device that holds the plans across the close of the last instance keeps them; they go with it.
TEST(FftwPlanUsers, AnotherUserKeepsThemPastTheLastInstance)
{
    if (gFftwPlanUsers() != 0 || gOpenInstanceCount() != 0)
        GTEST_SKIP() << "other users hold the plans";
    auto* device = new TFftwPlanUser;
    void* handle = Open(kCtle);
    const std::size_t made = gFftwPlanCount();
    EXPECT_GT(made, 0u);
    EXPECT_EQ(AMI_Close(handle), 1);
    EXPECT_EQ(gFftwPlanCount(), made);
    delete device;
    EXPECT_EQ(gFftwPlanCount(), 0u);
}

}  // namespace
}  // namespace ORV

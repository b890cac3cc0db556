// FFTW plans are made once per length and layout and released when the last model instance of
// the process closes.
#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "ami/model/LastInstanceHooks.h"
#include "ami/stage/fft/FftwPlans.h"

namespace ORV {
namespace {

// Drives the plan table directly, without a model instance: a repeated request must return the
// same handle, while another length or kind makes a new plan.
TEST(FftwPlans, OnePlanPerLengthAndLayout)
{
    // Plans left by an earlier test in this process would upset the exact count below.
    gReleaseFftwPlans();
    TFftBuffer<double> in;
    TFftBuffer<std::complex<double>> out;
    // A real transform of 256 samples gives 256 / 2 + 1 = 129 complex bins, which also holds the
    // in-place complex transform of 128.
    ASSERT_TRUE(in.Reserve(256) && out.Reserve(129));
    const fftw_plan a = gFftwPlan(FFTW_KIND_R2C, 256, in.Data(), out.Data());
    EXPECT_EQ(gFftwPlan(FFTW_KIND_R2C, 256, in.Data(), out.Data()), a);
    EXPECT_NE(gFftwPlan(FFTW_KIND_R2C, 128, in.Data(), out.Data()), a);
    EXPECT_NE(gFftwPlan(FFTW_KIND_FORWARD, 128, out.Data(), out.Data()), nullptr);
    EXPECT_EQ(gFftwPlanCount(), 3u);
    EXPECT_EQ(gFftwPlan(FFTW_KIND_R2C, 0, in.Data(), out.Data()), nullptr);
    gReleaseFftwPlans();
    EXPECT_EQ(gFftwPlanCount(), 0u);
}

// A failed AMI_Init is only recorded, so the handle is returned either way; the caller closes it.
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

TEST(FftwPlans, ReleasedWhenTheLastInstanceCloses)
{
    const std::string ctle = "(p (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)"
                             "(CTLE_PARM_MODE CTLE_MODE_AGC)(CTLE_PARM_PEAK 5)(CTLE_PARM_BW 20)"
                             "(CTLE_PARM_BOOST 10))";
    // Counts are taken relative to this, since instances opened elsewhere in the process count
    // too.
    const int before = gOpenInstanceCount();
    void* first = Open(ctle);
    void* second = Open(ctle);
    EXPECT_EQ(gOpenInstanceCount(), before + 2);
    EXPECT_GT(gFftwPlanCount(), 0u);
    EXPECT_EQ(AMI_Close(first), 1);
    EXPECT_GT(gFftwPlanCount(), 0u);
    EXPECT_EQ(AMI_Close(second), 1);
    EXPECT_EQ(gOpenInstanceCount(), before);
    // Instances open beforehand would still keep the plans.
    if (before == 0)
        EXPECT_EQ(gFftwPlanCount(), 0u);
}

}  // namespace
}  // namespace ORV

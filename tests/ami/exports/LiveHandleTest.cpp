// Handles that are not live instances of this library (closed ones, foreign pointers) give 0
// and are not touched: no export reads or frees through them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"
#include "ami/exports/ExportCalls.h"
#include "common/TempDir.h"

namespace {

struct TCall {
    const char* name;
    long (*run)(void* handle, std::vector<double>& wave, char** msg);
};

long CallInit(void* handle, std::vector<double>& wave, char** msg)
{
    char params[] = "(rx (MDL_SUB_MODS \"PTH\") (PTH_PARM_GAIN 2))";
    char* out = nullptr;
    void* h = handle;
    const long r = AMI_Init(wave.data(), long(wave.size()), 0, 1e-12, 32e-12, params, &out, &h, msg);
    EXPECT_EQ(h, handle) << "the handle was replaced";
    return r;
}

long CallGetWave(void* handle, std::vector<double>& wave, char**)
{
    std::vector<double> clocks(wave.size() + 1, -1.0);
    char* out = nullptr;
    return AMI_GetWave(wave.data(), long(wave.size()), clocks.data(), &out, handle);
}

long CallClose(void* handle, std::vector<double>&, char**)
{
    return AMI_Close(handle);
}

const TCall kCalls[] = {{"AMI_Init", CallInit}, {"AMI_GetWave", CallGetWave}, {"AMI_Close", CallClose}};

// A live instance of a gain stage (it doubles every sample), closed again when closeIt.
void* MakeInstance(bool closeIt)
{
    void* handle = orvtest::InitInstance("(rx (MDL_SUB_MODS \"PTH\") (PTH_PARM_GAIN 2))");
    if (closeIt)
        EXPECT_EQ(1, AMI_Close(handle));
    return handle;
}

TEST(LiveHandle, ClosedAndForeignHandlesAreRefusedUntouched)
{
    orvtest::TempDir dir;
    // Looks like nothing this library made; any write through it would show.
    std::vector<unsigned char> foreign(4096, 0xA5);
    for (const TCall& call : kCalls) {
        struct {
            const char* what;
            void* handle;
        } handles[] = {{"closed", MakeInstance(true)}, {"foreign", foreign.data()}};
        for (const auto& h : handles) {
            std::vector<double> wave(100, 0.25);
            char untouched[] = "untouched";
            char* msg = untouched;
            EXPECT_EQ(0, call.run(h.handle, wave, &msg)) << call.name << " on a " << h.what << " handle";
            EXPECT_EQ(std::vector<double>(100, 0.25), wave) << call.name << " on a " << h.what << " handle";
            EXPECT_EQ(untouched, msg) << call.name << " on a " << h.what << " handle";
        }
    }
    EXPECT_EQ(std::vector<unsigned char>(4096, 0xA5), foreign);
}

TEST(LiveHandle, OtherInstancesStayUsableAfterAClose)
{
    orvtest::TempDir dir;
    void* a = MakeInstance(false);
    void* b = MakeInstance(false);
    ASSERT_NE(a, b);
    ASSERT_EQ(1, AMI_Close(a));
    std::vector<double> wave(100, 0.25);
    char* msg = nullptr;
    EXPECT_EQ(1, CallGetWave(b, wave, &msg));
    EXPECT_EQ(std::vector<double>(100, 0.5), wave);
    EXPECT_EQ(1, CallInit(b, wave, &msg)) << "Init again on a live handle";
    EXPECT_EQ(1, AMI_Close(b));
    EXPECT_EQ(0, AMI_Close(b));
}

}  // namespace

// Handles that are not live instances of this library (closed ones, foreign pointers, an
// uninitialised variable) give 0 and an error line that names the handle, and are not touched: no
// export reads or frees through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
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

TEST(LiveHandle, ClosedAndForeignHandlesAreRefusedByNameUntouched)
{
    orvtest::TempDir dir;
    // Looks like nothing this library made; any write through it would show.
    std::vector<unsigned char> foreign(4096, 0xA5);
    // What an uninitialised variable may hold: a small number, or a pointer into the heap.
    std::vector<double> heap(8, 0.0);
    for (const TCall& call : kCalls) {
        struct {
            const char* what;
            void* handle;
        } handles[] = {{"closed", MakeInstance(true)},
                       {"foreign", foreign.data()},
                       {"small number", reinterpret_cast<void*>(std::uintptr_t(1))},
                       {"heap pointer", heap.data()},
                       {"null", nullptr}};
        for (const auto& h : handles) {
            // AMI_Init on a null handle makes an instance.
            if (!h.handle && call.run == CallInit)
                continue;
            SCOPED_TRACE(std::string(call.name) + " on a " + h.what + " handle");
            std::vector<double> wave(100, 0.25);
            char untouched[] = "untouched";
            char* msg = untouched;
            testing::internal::CaptureStdout();
            EXPECT_EQ(0, call.run(h.handle, wave, &msg));
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(std::vector<double>(100, 0.25), wave);
            char address[64];
            std::snprintf(address, sizeof address, "%p", h.handle);
            const std::string line =
                std::string("E ") + call.name + " failed: " +
                (call.run == CallInit ? "*AMI_memory_handle " : "AMI_memory ") +
                (h.handle ? std::string(address) + " names" : std::string("is null: it names")) +
                " no instance of this library";
            EXPECT_NE(log.find(line), std::string::npos) << log;
            if (call.run == CallInit) {
                ASSERT_NE(msg, untouched);
                EXPECT_NE(std::string(msg).find(line.substr(2)), std::string::npos) << msg;
            }
        }
    }
    EXPECT_EQ(std::vector<unsigned char>(4096, 0xA5), foreign);
    EXPECT_EQ(std::vector<double>(8, 0.0), heap);
}

// The handle of a closed instance never names a later one (whose memory may be the closed one's):
// calls on it are refused, and the later instance is not touched.
TEST(LiveHandle, AClosedHandleNeverNamesALaterInstance)
{
    orvtest::TempDir dir;
    std::set<void*> closed;
    for (int round = 0; round < 50; ++round) {
        void* handle = MakeInstance(false);
        EXPECT_EQ(closed.count(handle), 0u) << "round " << round;
        testing::internal::CaptureStdout();
        for (void* old : closed) {
            std::vector<double> wave(10, 0.25);
            EXPECT_EQ(0, CallGetWave(old, wave, nullptr));
            EXPECT_EQ(std::vector<double>(10, 0.25), wave);
        }
        testing::internal::GetCapturedStdout();
        std::vector<double> wave(10, 0.25);
        char* msg = nullptr;
        EXPECT_EQ(1, CallGetWave(handle, wave, &msg));
        EXPECT_EQ(std::vector<double>(10, 0.5), wave);
        EXPECT_EQ(1, AMI_Close(handle));
        closed.insert(handle);
    }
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
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, AMI_Close(b));
    testing::internal::GetCapturedStdout();
}

}  // namespace

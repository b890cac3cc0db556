// AMI_Init again on a live handle, in both builds: with the arguments the instance was made from it
// runs the instance's Init again; with any other parameter string, sample interval or bit time it
// gives what a new instance of those arguments gives (an info line says so), behind the same
// handle, or refuses them by name (the instance then refuses GetWave until an Init succeeds).
// A handle that names no instance is refused by every call with a line that says so.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "variants/OlderHost.h"

namespace {

using namespace varianttest;
using orvtest::ReadFile;
using orvtest::TempDir;

struct TArgs {
    std::string params;  // "NULL": a null parameter string
    double dt;
    double bitTime;
};

// What one AMI_Init and the GetWave block after it give.
struct TOutcome {
    long init = -1;
    std::vector<double> impulse;
    long wave = -1;
    std::vector<double> block;
    std::string message;
    std::string log;  // standard output of the Init
};

// A channel-like impulse response of 64 rows and a block of NRZ-like samples.
std::vector<double> Impulse()
{
    std::vector<double> ir(64, 0.0);
    for (std::size_t i = 2; i < ir.size(); ++i)
        ir[i] = 0.3 * double(i - 1) * std::exp(-0.4 * double(i - 1));
    return ir;
}

std::vector<double> Block()
{
    std::vector<double> wave(200);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i / 16) % 3 ? 0.5 : -0.5;
    return wave;
}

long InitOn(void*& handle, const TArgs& a, TOutcome& o)
{
    std::vector<char> text(a.params.begin(), a.params.end());
    text.push_back('\0');
    o.impulse = Impulse();
    char* out = nullptr;
    char* msg = nullptr;
    testing::internal::CaptureStdout();
    o.init = Library().init(o.impulse.data(), long(o.impulse.size()), 0, a.dt, a.bitTime,
                            a.params == "NULL" ? nullptr : text.data(), &out, &handle, &msg);
    o.log = testing::internal::GetCapturedStdout();
    o.message = msg ? msg : "";
    return o.init;
}

void WaveOn(void* handle, TOutcome& o)
{
    o.block = Block();
    std::vector<double> clocks(o.block.size() + 1, 7.0);
    char* out = nullptr;
    testing::internal::CaptureStdout();
    o.wave = Library().getWave(o.block.data(), long(o.block.size()), clocks.data(), &out, handle);
    o.log += testing::internal::GetCapturedStdout();
}

// A new instance of the arguments: its Init and first block, then its close.
TOutcome Fresh(const TArgs& a)
{
    TOutcome o;
    void* handle = nullptr;
    InitOn(handle, a, o);
    if (handle) {
        WaveOn(handle, o);
        EXPECT_EQ(Library().close(handle), 1);
    }
    return o;
}

void ExpectSameAsFresh(const TOutcome& got, const TOutcome& fresh)
{
    EXPECT_EQ(got.init, fresh.init) << got.message << got.log;
    EXPECT_EQ(got.impulse, fresh.impulse);
    EXPECT_EQ(got.wave, fresh.wave);
    EXPECT_EQ(got.block, fresh.block);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ReInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The proxy writes its settings file into the current folder.
        ASSERT_EQ(getcwd(mOldDir, sizeof mOldDir), mOldDir);
        ASSERT_EQ(chdir(mDir.Path().c_str()), 0);
        setenv("FAKE_AMI_TRACE", mDir.File("trace.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("FAKE_AMI_TRACE");
        ASSERT_EQ(chdir(mOldDir), 0);
    }
    TempDir mDir;
    char mOldDir[4096] = {};
};

const double kDt = 1e-12, kBit = 16e-12;
const std::string kGain2 = "(rx (MDL_SUB_MODS PTH)(PTH_PARM_GAIN 2))";
const std::string kFfe = "(rx (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0.65)"
                         "(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0.05)(FFE_PARM_POS3 0))";
// A peaking CTLE of that peak frequency (GHz).
std::string Ctle(const std::string& peak)
{
    return "(rx (MDL_SUB_MODS CTLE)(CTLE_PARM_TYPE CTLE_DATA_PARM)(CTLE_PARM_MODE CTLE_MODE_AGC)"
           "(CTLE_PARM_PEAK " + peak + ")(CTLE_PARM_BW 10)(CTLE_PARM_BOOST 6))";
}
const std::string kPeakRefusal = "CTLE: CTLE_PARM_PEAK \"x\" is not a number";

std::string Proxy(const std::string& user)
{
    return "(prox (IBISAMI_PROXY_TYPE x)(ORVPROXY_LOAD_LIBS \"" FAKE_USER_AMI "\")" + user + ")";
}

std::string Preset(const std::string& table, int row)
{
    return "(rx (MDL_SUB_MODS PTH)(RATE 20)(MDL_IDX_FILE \"" + table + "\")(MDL_IDX_VALU " +
           std::to_string(row) + "))";
}

// Other arguments on the second Init: each gives what a new instance of them gives, with the
// same handle and an info line that names what changed; the same arguments run Init again with
// no such line.
TEST_F(ReInit, OtherArgumentsGiveWhatANewInstanceGives)
{
    const std::string table = mDir.Write("presets.csv", "RATE,PTH_PARM_GAIN\n10,2\n20,3\n");
    struct TCase {
        const char* name;
        TArgs first, second;
        const char* changed;  // null: nothing changed
    };
    const TCase cases[] = {
        {"the same settings", {kGain2, kDt, kBit}, {kGain2, kDt, kBit}, nullptr},
        {"another gain", {kGain2, kDt, kBit},
         {"(rx (MDL_SUB_MODS PTH)(PTH_PARM_GAIN 3))", kDt, kBit}, "AMI_parameters_in"},
        {"another chain", {kGain2, kDt, kBit}, {kFfe, kDt, kBit}, "AMI_parameters_in"},
        {"another CTLE peak", {Ctle("5"), kDt, kBit}, {Ctle("8"), kDt, kBit},
         "AMI_parameters_in"},
        {"another sample interval", {Ctle("5"), kDt, kBit}, {Ctle("5"), 2 * kDt, kBit},
         "sample_interval"},
        {"another bit time", {kFfe, kDt, kBit}, {kFfe, kDt, 2 * kBit}, "bit_time"},
        {"both and the settings", {kFfe, kDt, kBit}, {kGain2, 2 * kDt, 2 * kBit},
         "AMI_parameters_in, sample_interval, bit_time"},
        {"another preset row", {Preset(table, 0), kDt, kBit}, {Preset(table, 1), kDt, kBit},
         "AMI_parameters_in"},
        {"refused settings made good", {Ctle("x"), kDt, kBit}, {Ctle("5"), kDt, kBit},
         "AMI_parameters_in"},
        {"a proxy's user settings", {Proxy("(A 1)"), kDt, kBit}, {Proxy("(A 2)"), kDt, kBit},
         "AMI_parameters_in"},
        {"a proxy made a built-in model", {Proxy("(A 1)"), kDt, kBit}, {kGain2, kDt, kBit},
         "AMI_parameters_in"},
        {"a built-in model made a proxy", {kGain2, kDt, kBit}, {Proxy("(A 1)"), kDt, kBit},
         "AMI_parameters_in"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TOutcome fresh = Fresh(c.second);
        ASSERT_EQ(fresh.init, 1) << fresh.message << fresh.log;
        void* handle = nullptr;
        TOutcome first, second;
        InitOn(handle, c.first, first);
        ASSERT_NE(handle, nullptr) << first.log;
        void* const made = handle;
        InitOn(handle, c.second, second);
        EXPECT_EQ(handle, made) << "the handle changed";
        WaveOn(handle, second);
        ExpectSameAsFresh(second, fresh);
        EXPECT_EQ(Count(second.log, "AMI_Init failed"), 0u) << second.log;
        const std::string line = c.changed ? std::string("I AMI_Init again with another ") +
                                                 c.changed + ": the instance is made anew.\n"
                                           : std::string("made anew");
        EXPECT_EQ(Count(second.log, line), c.changed ? 1u : 0u) << second.log;
        EXPECT_EQ(Library().close(handle), 1);
    }
    // The proxy's user library saw a new instance of its own with the new settings after the old
    // one's close, never its old instance with them.
    const std::string trace = ReadFile(mDir.File("trace.txt"));
    EXPECT_NE(trace.find("in=(prox (A 2)) prior=no"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("in=(prox (A 2)) prior=yes"), std::string::npos) << trace;
}

// Arguments that cannot be used are refused by name: the Init and the GetWave blocks after it
// return 0 (the block as it came), until an Init with usable arguments, which gives what a new
// instance of them gives.
TEST_F(ReInit, UnusableArgumentsAreRefusedByNameUntilGoodOnesCome)
{
    struct TCase {
        const char* name;
        TArgs second;
        std::string refusal;
    };
    const TCase cases[] = {
        {"a refused setting", {Ctle("x"), kDt, kBit}, kPeakRefusal},
        {"a null parameter string", {"NULL", kDt, kBit}, "AMI_parameters_in is null."},
        {"an empty parameter string", {"", kDt, kBit}, "Empty AMI parameter string."},
        {"a chain too long",
         {"(rx (MDL_SUB_MODS \"" + [] {
              std::string names;
              for (int i = 0; i < 65; ++i)
                  names += "PTH ";
              return names;
          }() + "\"))",
          kDt, kBit},
         "MDL_SUB_MODS names 65 stages; a chain holds at most 64"},
    };
    const TArgs good = {kGain2, kDt, kBit};
    const TOutcome fresh = Fresh(good);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        void* handle = nullptr;
        TOutcome first, refused;
        ASSERT_EQ(InitOn(handle, {kFfe, kDt, kBit}, first), 1) << first.log;
        void* const made = handle;
        EXPECT_EQ(InitOn(handle, c.second, refused), 0);
        EXPECT_EQ(handle, made);
        EXPECT_EQ(Count(refused.log, "E AMI_Init failed: " + c.refusal + "\n"), 1u) << refused.log;
        if (!ORV::OLDER_BUILD)
            EXPECT_EQ(Count(refused.message, c.refusal), 1u) << refused.message;
        WaveOn(handle, refused);
        EXPECT_EQ(refused.wave, 0);
        EXPECT_EQ(refused.block, Block()) << "the old settings ran";
        EXPECT_EQ(Count(refused.log, "E AMI_GetWave refused: AMI_Init failed: " + c.refusal), 1u)
            << refused.log;
        TOutcome again;
        InitOn(handle, good, again);
        EXPECT_EQ(handle, made);
        WaveOn(handle, again);
        ExpectSameAsFresh(again, fresh);
        EXPECT_EQ(Library().close(handle), 1);
    }
}

// A closed instance's handle, a pointer into the host's memory and a small number (what an
// uninitialised variable holds): AMI_Init, AMI_GetWave and AMI_Close each return 0 with an error
// line naming the handle, leave the handle and the memory it points at alone, and the library
// goes on.
TEST_F(ReInit, HandlesThatNameNoInstanceAreRefusedByName)
{
    std::vector<unsigned char> host(512, 0xC3);
    void* closed = nullptr;
    TOutcome made;
    ASSERT_EQ(InitOn(closed, {kGain2, kDt, kBit}, made), 1);
    ASSERT_EQ(Library().close(closed), 1);
    for (void* handle : {closed, static_cast<void*>(host.data()),
                         reinterpret_cast<void*>(std::uintptr_t(3))}) {
        char address[64];
        std::snprintf(address, sizeof address, "%p", handle);
        SCOPED_TRACE(address);
        const std::string names = std::string(address) + " names no instance of this library";
        void* kept = handle;
        TOutcome o;
        EXPECT_EQ(InitOn(kept, {kGain2, kDt, kBit}, o), 0);
        EXPECT_EQ(kept, handle);
        EXPECT_EQ(Count(o.log, "E AMI_Init failed: *AMI_memory_handle " + names), 1u) << o.log;
        EXPECT_EQ(Count(o.message, names), ORV::OLDER_BUILD ? 0u : 1u) << o.message;
        WaveOn(handle, o);
        EXPECT_EQ(o.wave, 0);
        EXPECT_EQ(o.block, Block());
        EXPECT_EQ(Count(o.log, "E AMI_GetWave failed: AMI_memory " + names), 1u) << o.log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Library().close(handle), 0);
        const std::string closeLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Count(closeLog, "E AMI_Close failed: AMI_memory " + names), 1u) << closeLog;
    }
    EXPECT_EQ(host, std::vector<unsigned char>(512, 0xC3));
    TOutcome after = Fresh({kGain2, kDt, kBit});
    EXPECT_EQ(after.init, 1);
    EXPECT_EQ(after.wave, 1);
}

}  // namespace

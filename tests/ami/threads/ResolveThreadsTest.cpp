// AMI_Resolve from one thread of a host while another thread's call works on the current
// instance, and other instances while a proxy's user script runs: the proxy's scripts wait at a
// gate that the test opens, and note in order.txt when they start and end.
#include "ThreadsHost.h"

#include <atomic>
#include <chrono>
#include <functional>

using namespace amithreads;

namespace {

// gate.sh NAME: notes NAME's start, shows that it is inside, waits for "go" (at most a minute),
// notes its end. note.sh NAME: notes NAME.
void WriteScripts(const orvtest::TempDir& dir)
{
    dir.Write("gate.sh", "echo \"$1 start\" >> order.txt\n"
                         ": > \"$1.inside\"\n"
                         "i=0\n"
                         "while [ ! -e go ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
                         "echo \"$1 end\" >> order.txt\n");
    dir.Write("note.sh", "echo \"$1\" >> order.txt\n");
}

bool WaitFor(const std::function<bool()>& ready, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

long Init(const TLibrary& lib, const std::string& params, void*& handle)
{
    std::vector<char> text(params.begin(), params.end());
    text.push_back('\0');
    std::vector<double> impulse = ImpulseResponse();
    char* out = nullptr;
    char* msg = nullptr;
    return lib.init(impulse.data(), IR_ROWS, 0, SAMPLE_INTERVAL, BIT_TIME, text.data(), &out,
                    &handle, &msg);
}

long GetWave(const TLibrary& lib, void* handle)
{
    std::vector<double> wave = Stimulus(64);
    std::vector<double> clocks(wave.size() + 1, UNTOUCHED);
    char* out = nullptr;
    return lib.getWave(wave.data(), long(wave.size()), clocks.data(), &out, handle);
}

void Resolve(const TLibrary& lib)
{
    std::vector<char> text{'(', 'r', ')', '\0'};
    char* out = nullptr;
    lib.resolve(BIT_TIME, text.data(), &out);
}

// The threads fixture of this file's own tests.
class AmiResolveThreads : public AmiThreads {
};

// The current instance is a proxy inside its AMI_Init or AMI_GetWave (its script waits at the
// gate); AMI_Resolve from another thread runs only after that call has returned.
TEST_F(AmiResolveThreads, ResolveWaitsForTheCallInProgressOnTheCurrentInstance)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok() && lib.resolve) << LibraryPath() << ": " << dlerror();
    WriteScripts(mDir);
    const struct {
        const char* call;
        const char* key;
    } cases[] = {{"init", "ORVPROXY_INIT_CALL"}, {"getwave", "ORVPROXY_GWAV_CALL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        for (const char* name : {"order.txt", "go", "init.inside", "getwave.inside"})
            std::remove(mDir.File(name).c_str());
        const std::string params = std::string("(gated (IBISAMI_PROXY_TYPE x)(") + c.key +
                                   " \"sh gate.sh " + c.call +
                                   "\")(ORVPROXY_RSOV_CALL \"sh note.sh resolve\"))";
        void* handle = nullptr;
        long initResult = -1, waveResult = -1;
        std::thread host([&] {
            initResult = Init(lib, params, handle);
            waveResult = GetWave(lib, handle);
        });
        const std::string inside = mDir.File(std::string(c.call) + ".inside");
        EXPECT_TRUE(WaitFor([&] { return orvtest::FileExists(inside); }, 60));
        std::thread resolver([&] { Resolve(lib); });
        // Time for a Resolve that does not wait to run its script.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        mDir.Write("go", "");
        host.join();
        resolver.join();
        EXPECT_EQ(initResult, 1);
        EXPECT_EQ(waveResult, 1);
        EXPECT_EQ(lib.close(handle), 1);
        EXPECT_EQ(orvtest::ReadFile(mDir.File("order.txt")),
                  std::string(c.call) + " start\n" + c.call + " end\nresolve\n");
    }
}

// While a proxy's AMI_Resolve or AMI_GetWave runs its user's script, another thread creates,
// runs and closes a model of its own.
TEST_F(AmiResolveThreads, OtherInstancesGoOnWhileAProxyRunsUserCode)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok() && lib.resolve) << LibraryPath() << ": " << dlerror();
    WriteScripts(mDir);
    const std::string params = "(gated (IBISAMI_PROXY_TYPE x)(ORVPROXY_GWAV_CALL "
                               "\"sh gate.sh getwave\")(ORVPROXY_RSOV_CALL \"sh gate.sh resolve\"))";
    for (const char* call : {"resolve", "getwave"}) {
        SCOPED_TRACE(call);
        for (const char* name : {"order.txt", "go", "resolve.inside", "getwave.inside"})
            std::remove(mDir.File(name).c_str());
        void* proxy = nullptr;
        ASSERT_EQ(Init(lib, params, proxy), 1);
        const bool resolve = std::string(call) == "resolve";
        std::thread gated([&] {
            if (resolve)
                Resolve(lib);
            else
                GetWave(lib, proxy);
        });
        const std::string inside = mDir.File(std::string(call) + ".inside");
        EXPECT_TRUE(WaitFor([&] { return orvtest::FileExists(inside); }, 60));
        std::atomic<bool> done{false};
        long results[3] = {-1, -1, -1};
        std::thread other([&] {
            void* model = nullptr;
            results[0] = Init(lib, "(ffe (MDL_SUB_MODS FFE)(FFE_PARM_PRE1 -0.1)(FFE_PARM_MAIN 0.7)"
                                   "(FFE_PARM_POS1 -0.2)(FFE_PARM_POS2 0.05)(FFE_PARM_POS3 0))",
                              model);
            results[1] = GetWave(lib, model);
            results[2] = lib.close(model);
            done = true;
        });
        const bool whileInside = WaitFor([&] { return done.load(); }, 30);
        mDir.Write("go", "");
        gated.join();
        other.join();
        EXPECT_TRUE(whileInside) << "the other model waited for the proxy's script";
        EXPECT_EQ(results[0], 1);
        EXPECT_EQ(results[1], 1);
        EXPECT_EQ(results[2], 1);
        EXPECT_EQ(lib.close(proxy), 1);
    }
}

}  // namespace

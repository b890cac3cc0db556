// Sixteen threads of a host creating, initialising again with other settings and closing
// instances all the time, and calling on handles that name none (their own closed ones, a
// foreign pointer): every live handle gives its own instance's results, every other one is
// refused, and no closed handle ever names a later instance.
#include "ThreadsHost.h"

#include <set>

using namespace amithreads;

namespace {

class AmiHandleThreads : public AmiThreads {};

TEST_F(AmiHandleThreads, HandlesOfInstanceChurnInSixteenThreadsNameTheirOwnInstancesOnly)
{
    const TLibrary lib(LibraryPath());
    ASSERT_TRUE(lib.Ok()) << LibraryPath() << ": " << dlerror();
    const int threads = 16, rounds = 40;
    std::vector<unsigned char> foreign(256, 0x5A);
    std::vector<std::vector<std::string>> failures(threads);
    std::vector<std::set<void*>> closed(threads);
    std::vector<std::thread> running;
    TBarrier start(threads);
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            std::vector<std::string>& fail = failures[std::size_t(t)];
            const auto check = [&fail](bool ok, const std::string& what) {
                if (!ok)
                    fail.push_back(what);
            };
            // A gain stage: each block comes back times the gain.
            const auto init = [&](void*& handle, int gain) {
                std::string params = "(rx (MDL_SUB_MODS PTH)(PTH_PARM_GAIN " +
                                     std::to_string(gain) + "))";
                std::vector<double> ir(16, 0.0);
                ir[0] = 1.0;
                char* out = nullptr;
                char* msg = nullptr;
                const long r = lib.init(ir.data(), long(ir.size()), 0, 1e-12, 16e-12, &params[0],
                                        &out, &handle, &msg);
                return r == 1 && ir[0] == double(gain);
            };
            const auto wave = [&](void* handle, double gain) {
                std::vector<double> w(32, 0.25), clocks(34, -7.0);
                char* out = nullptr;
                const long r = lib.getWave(w.data(), long(w.size()), clocks.data(), &out, handle);
                return gain == 0.0 ? r == 0 && w == std::vector<double>(32, 0.25)
                                   : r == 1 && w == std::vector<double>(32, 0.25 * gain);
            };
            start.Wait();
            for (int k = 0; k < rounds; ++k) {
                const int gain = 2 + (t + k) % 5;
                void* handle = nullptr;
                check(init(handle, gain), "Init");
                check(closed[std::size_t(t)].count(handle) == 0, "a closed handle came again");
                void* const made = handle;
                check(wave(handle, gain), "GetWave");
                // Other settings on the same handle.
                check(init(handle, gain + 1) && handle == made, "Init again");
                check(wave(handle, gain + 1), "GetWave after Init again");
                // Handles that name no instance.
                for (void* other : closed[std::size_t(t)])
                    check(wave(other, 0.0), "GetWave on a closed handle");
                check(wave(foreign.data(), 0.0), "GetWave on a foreign pointer");
                void* stale = foreign.data();
                check(!init(stale, gain) && stale == foreign.data(), "Init on a foreign pointer");
                check(lib.close(handle) == 1, "Close");
                check(lib.close(handle) == 0, "Close again");
                closed[std::size_t(t)].insert(handle);
            }
        });
    for (std::thread& t : running)
        t.join();
    std::vector<std::string> all;
    for (const auto& f : failures)
        all.insert(all.end(), f.begin(), f.end());
    EXPECT_TRUE(all.empty()) << all.size() << " failures, the first: " << all.front();
    std::set<void*> every;
    for (const auto& c : closed)
        every.insert(c.begin(), c.end());
    EXPECT_EQ(every.size(), std::size_t(threads * rounds)) << "two instances had one handle";
    EXPECT_EQ(foreign, std::vector<unsigned char>(256, 0x5A));
}

}  // namespace

// A host's threads through OrvaneAMI.so, reached only by dlopen and dlsym: every job (one instance
// through AMI_Init, its GetWave blocks and AMI_Close) runs once alone first; then threads run the
// same jobs at the same time, two instances of a thread interleaved block by block, and every
// result (return values, impulse response, waves, clock times, parameters out, message) must equal
// the serial one bit for bit.
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"

namespace amithreads {
namespace {

typedef long (*TInitFn)(double*, long, long, double, double, char*, char**, void**, char**);
typedef long (*TGetWaveFn)(double*, long, double*, char**, void*);
typedef long (*TCloseFn)(void*);
typedef void (*TResolveFn)(double, char*, char**);

const double SAMPLE_INTERVAL = 1e-12;
const double BIT_TIME = 16e-12;
const int IR_ROWS = 256;
// Sentinel of clock-time entries the library left alone.
const double UNTOUCHED = -7.0;

struct TLibrary {
    void* handle = nullptr;
    TInitFn init = nullptr;
    TGetWaveFn getWave = nullptr;
    TCloseFn close = nullptr;
    TResolveFn resolve = nullptr;
    bool simulator = false;  // the full build: the SPICE stage is there

    explicit TLibrary(const std::string& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        init = reinterpret_cast<TInitFn>(dlsym(handle, "AMI_Init"));
        getWave = reinterpret_cast<TGetWaveFn>(dlsym(handle, "AMI_GetWave"));
        close = reinterpret_cast<TCloseFn>(dlsym(handle, "AMI_Close"));
        resolve = reinterpret_cast<TResolveFn>(dlsym(handle, "AMI_Resolve"));
        simulator = dlsym(handle, "ngSpice_Init_Sync") != nullptr;
    }
    bool Ok() const { return init && getWave && close; }
};

std::string LibraryPath()
{
    // Another build of the library (the AMI-only one) can be named for a manual run.
    if (const char* other = std::getenv("ORV_AMI_TEST_LIBRARY"))
        return other;
    return ORV_LIBRARY_PATH;
}

// An .ami file as one parameter string: lines trimmed, comment lines ('|') dropped, each cut
// before its last '|'.
std::string AmiFileText(const std::string& path)
{
    std::ifstream in(path);
    std::string line, text;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '|')
            continue;
        line = line.substr(first);
        const std::size_t bar = line.rfind('|');
        if (bar != std::string::npos)
            line.erase(bar);
        text += line.substr(0, line.find_last_not_of(" \t\r") + 1);
    }
    return text;
}

// A channel-like impulse response and an NRZ wave of +-0.5 V with finite edges.
std::vector<double> ImpulseResponse()
{
    std::vector<double> ir(IR_ROWS, 0.0);
    for (int i = 4; i < IR_ROWS; ++i)
        ir[i] = 0.08 * (i - 3) * std::exp(-0.12 * (i - 3));
    return ir;
}

std::vector<double> Stimulus(int samples)
{
    const int perBit = int(BIT_TIME / SAMPLE_INTERVAL + 0.5);
    std::vector<double> wave(std::size_t(samples), 0.0);
    unsigned lfsr = 0x5Du;
    double level = -0.5, target = -0.5;
    for (int i = 0; i < samples; ++i) {
        if (i % perBit == 0) {
            const unsigned bit = ((lfsr >> 6) ^ (lfsr >> 5)) & 1u;
            lfsr = ((lfsr << 1) | bit) & 0x7Fu;
            target = bit ? 0.5 : -0.5;
        }
        level += 0.3 * (target - level);
        wave[std::size_t(i)] = level;
    }
    return wave;
}

struct TJob {
    std::string name;
    std::string params;
    int block;
    int samples;
};

struct TResult {
    long initResult = -1;
    std::vector<double> impulse;
    std::string initOut, message;
    bool initOutSet = false, messageSet = false;
    std::vector<long> results;
    std::vector<double> wave, clocks;
    std::vector<std::string> outs;
    long closeResult = -1;
};

// Bit for bit: the doubles as stored, not as compared.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The first difference of two results, empty when there is none.
std::string Difference(const TResult& a, const TResult& b)
{
    if (a.initResult != b.initResult)
        return "AMI_Init result";
    if (!SameBits(a.impulse, b.impulse))
        return "impulse response";
    if (a.initOutSet != b.initOutSet || a.initOut != b.initOut)
        return "Init parameters out";
    if (a.messageSet != b.messageSet || a.message != b.message)
        return "message:\n" + a.message + "\n--- serial ---\n" + b.message;
    if (a.results != b.results)
        return "GetWave results";
    if (!SameBits(a.wave, b.wave))
        return "wave";
    if (!SameBits(a.clocks, b.clocks))
        return "clock times";
    if (a.outs != b.outs)
        return "GetWave parameters out";
    if (a.closeResult != b.closeResult)
        return "AMI_Close result";
    return std::string();
}

// One job's instance, driven a block at a time.
class TRun {
public:
    TRun(const TLibrary& lib, const TJob& job) : mLib(lib), mJob(job), mInput(Stimulus(job.samples))
    {
    }

    void Init()
    {
        std::vector<char> params(mJob.params.begin(), mJob.params.end());
        params.push_back('\0');
        mResult.impulse = ImpulseResponse();
        char* out = nullptr;
        char* msg = nullptr;
        mResult.initResult = mLib.init(mResult.impulse.data(), IR_ROWS, 0, SAMPLE_INTERVAL,
                                       BIT_TIME, params.data(), &out, &mHandle, &msg);
        mResult.initOutSet = out != nullptr;
        mResult.initOut = out ? out : "";
        mResult.messageSet = msg != nullptr;
        // The SPICE stage names its own private folder: the one part that differs by instance.
        mResult.message = std::regex_replace(msg ? msg : "", std::regex("/orvspice-[^/]+/"),
                                             "/orvspice-*/");
    }

    // One GetWave block; false when the wave is done.
    bool Step()
    {
        if (mAt >= mJob.samples)
            return false;
        const int n = std::min(mJob.block, mJob.samples - mAt);
        std::vector<double> wave(mInput.begin() + mAt, mInput.begin() + mAt + n);
        std::vector<double> clocks(std::size_t(n) + 2, UNTOUCHED);
        char* out = nullptr;
        mResult.results.push_back(mLib.getWave(wave.data(), n, clocks.data(), &out, mHandle));
        mResult.outs.push_back(out ? out : "(null)");
        mResult.wave.insert(mResult.wave.end(), wave.begin(), wave.end());
        mResult.clocks.insert(mResult.clocks.end(), clocks.begin(), clocks.end());
        mAt += n;
        return true;
    }

    void Close() { mResult.closeResult = mLib.close(mHandle); }

    const TResult& Result() const { return mResult; }

private:
    const TLibrary& mLib;
    TJob mJob;
    std::vector<double> mInput;
    void* mHandle = nullptr;
    int mAt = 0;
    TResult mResult;
};

// Lets a number of threads go on together once all of them have come (reusable).
class TBarrier {
public:
    explicit TBarrier(std::size_t count) : mCount(count) {}
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const std::size_t round = mRound;
        if (++mArrived == mCount) {
            mArrived = 0;
            ++mRound;
            mChanged.notify_all();
            return;
        }
        mChanged.wait(lock, [&] { return mRound != round; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::size_t mCount, mArrived = 0, mRound = 0;
};

TResult RunAlone(const TLibrary& lib, const TJob& job)
{
    TRun run(lib, job);
    run.Init();
    while (run.Step()) {
    }
    run.Close();
    return run.Result();
}

// Runs the jobs of a thread two at a time: both created, their blocks interleaved, the first
// closed when done while the other goes on; each result is compared with the serial one of its
// copy (serial[copy][job]). The threads start each pair together (their Inits meet), then go at
// their own pace. With several copies of the library, the job at place k of thread t runs on copy
// (t + k) % copies.
void RunPairs(const std::vector<const TLibrary*>& libs, std::size_t thread,
              const std::vector<TJob>& jobs, const std::vector<int>& order,
              const std::vector<std::vector<TResult>>& serial, TBarrier& start,
              std::vector<std::string>& failures)
{
    for (std::size_t k = 0; k < order.size(); k += 2) {
        std::vector<int> pair(order.begin() + std::ptrdiff_t(k),
                              order.begin() + std::ptrdiff_t(std::min(k + 2, order.size())));
        std::vector<TRun> runs;
        runs.reserve(pair.size());
        for (std::size_t p = 0; p < pair.size(); ++p)
            runs.emplace_back(*libs[(thread + k + p) % libs.size()], jobs[std::size_t(pair[p])]);
        start.Wait();
        for (TRun& run : runs)
            run.Init();
        std::vector<bool> done(runs.size(), false);
        for (std::size_t left = runs.size(); left > 0;) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                if (done[r] || runs[r].Step())
                    continue;
                runs[r].Close();
                done[r] = true;
                --left;
                const std::size_t copy = (thread + k + r) % libs.size();
                const std::string diff =
                    Difference(runs[r].Result(), serial[copy][std::size_t(pair[r])]);
                if (!diff.empty())
                    failures.push_back(jobs[std::size_t(pair[r])].name +
                                       (libs.size() > 1 ? " on copy " + std::to_string(copy + 1)
                                                        : std::string()) +
                                       ": " + diff);
            }
        }
    }
}

class AmiThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Exchange and settings files of the proxy land in the current folder.
        ASSERT_EQ(getcwd(mOldDir, sizeof mOldDir), mOldDir);
        ASSERT_EQ(chdir(mDir.Path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(mOldDir), 0); }

    // Every job alone on each copy, then the threads; failures name the job and what differs.
    std::vector<std::string> RunThreads(const TLibrary& lib, const std::vector<TJob>& jobs,
                                        const std::vector<std::vector<int>>& orders)
    {
        return RunThreads(std::vector<const TLibrary*>{&lib}, jobs, orders);
    }
    std::vector<std::string> RunThreads(const std::vector<const TLibrary*>& libs,
                                        const std::vector<TJob>& jobs,
                                        const std::vector<std::vector<int>>& orders)
    {
        // Copies of two builds give results of their own.
        std::vector<std::vector<TResult>> serial(libs.size());
        for (std::size_t c = 0; c < libs.size(); ++c)
            for (const TJob& job : jobs) {
                serial[c].push_back(RunAlone(*libs[c], job));
                EXPECT_EQ(serial[c].back().initResult, 1) << job.name << "\n"
                                                          << serial[c].back().message;
                EXPECT_EQ(serial[c].back().closeResult, 1) << job.name;
            }
        std::vector<std::vector<std::string>> failures(orders.size());
        // Every thread takes as many pairs, so that each start finds them all.
        std::vector<std::thread> threads;
        TBarrier start(orders.size());
        for (std::size_t t = 0; t < orders.size(); ++t)
            threads.emplace_back(RunPairs, std::cref(libs), t, std::cref(jobs), std::cref(orders[t]),
                                 std::cref(serial), std::ref(start), std::ref(failures[t]));
        for (std::thread& t : threads)
            t.join();
        std::vector<std::string> all;
        for (const auto& f : failures)
            all.insert(all.end(), f.begin(), f.end());
        return all;
    }

    orvtest::TempDir mDir;
    char mOldDir[4096] = {};
};

std::string Join(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const std::string& line : lines)
        out << line << "\n";
    return out.str();
}

}  // namespace
}  // namespace amithreads

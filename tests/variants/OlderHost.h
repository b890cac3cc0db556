// The tests of the older AMI-only build's differences: the deliverable library of the build under
// test, loaded with the library's AMI loader, models on it, the clock arrays a host gives them
// (common/HostClockArray.h: the bits a block starts + 1, canaries behind), and the expectation of
// each build. Every case runs in both builds: the older build shows the older behaviour, the
// full build the newer one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/HostClockArray.h"
#include "common/KeptAmiLibrary.h"
#include "common/TempDir.h"
#include "variants/OlderBuild.h"

namespace varianttest {

// The value the build under test must show.
template <class T>
T Expected(const T& older, const T& newer)
{
    return ORV::OLDER_BUILD ? older : newer;
}

inline const char* Expected(const char* older, const char* newer)
{
    return ORV::OLDER_BUILD ? older : newer;
}

// The library, loaded once per process and never unloaded: it keeps process-wide state until the
// process ends (and the leak checker must still see the memory it holds then).
inline const ORV::TAmiLibrary& Library()
{
    const orvtest::TKeptAmiLibrary& kept = orvtest::KeptAmiLibrary(ORV_LIBRARY_PATH);
    if (!kept.loaded || !kept.library.HasModelFunctions())
        ADD_FAILURE() << ORV_LIBRARY_PATH << ": " << kept.error;
    return kept.library;
}

// One model instance: AMI_Init on construction (the impulse matrix is changed in place), AMI_Close
// on destruction.
class TModel {
public:
    TModel(const std::string& params, std::vector<double>& impulse, double dt, double bitTime,
           long aggressors = 0)
    {
        Init(params, impulse, dt, bitTime, aggressors);
    }
    ~TModel()
    {
        if (mHandle)
            Library().close(mHandle);
    }
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;

    // AMI_Init again, on this instance's handle when it has one.
    long Init(const std::string& params, std::vector<double>& impulse, double dt, double bitTime,
              long aggressors = 0)
    {
        std::vector<char> text(params.begin(), params.end());
        text.push_back('\0');
        char* out = nullptr;
        char* msg = nullptr;
        const long rows = aggressors >= 0 ? long(impulse.size()) / (aggressors + 1) : 0;
        mInitResult = Library().init(impulse.data(), rows, aggressors, dt, bitTime, text.data(),
                                     &out, &mHandle, &msg);
        mMessageSet = msg != nullptr;
        mMessage = msg ? msg : "";
        return mInitResult;
    }
    // AMI_GetWave on the block in place; clocks may be null.
    long GetWave(std::vector<double>& wave, double* clocks = nullptr)
    {
        char* out = nullptr;
        return Library().getWave(wave.data(), long(wave.size()), clocks, &out, mHandle);
    }
    // AMI_Resolve, then AMI_Resolve_Close on the text it handed out, as a host does.
    void Resolve(double bitTime, const std::string& params)
    {
        if (!Library().resolve || !Library().resolveClose)
            return;
        std::vector<char> text(params.begin(), params.end());
        text.push_back('\0');
        char* out = nullptr;
        Library().resolve(bitTime, text.data(), &out);
        Library().resolveClose(out);
    }

    long InitResult() const { return mInitResult; }
    void* Handle() const { return mHandle; }
    const std::string& Message() const { return mMessage; }
    bool MessageSet() const { return mMessageSet; }

private:
    void* mHandle = nullptr;
    long mInitResult = -1;
    std::string mMessage;
    bool mMessageSet = false;
};

// A unit impulse of n samples.
inline std::vector<double> UnitImpulse(std::size_t n)
{
    std::vector<double> impulse(n, 0.0);
    if (n)
        impulse[0] = 1.0;
    return impulse;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace varianttest

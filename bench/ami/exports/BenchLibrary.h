// A model library loaded by path (a receiver to compare with, or another copy of this one) and a
// model instance in it, for the export benchmarks that run two libraries side by side.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "ami/abi/AmiAbi.h"

namespace orvbench {

struct TLoadedModel {
    void* library = nullptr;
    TAmiGetWaveFn getWave = nullptr;
    TAmiCloseFn close = nullptr;
    void* handle = nullptr;
    std::string error;

    TLoadedModel() = default;
    TLoadedModel(const std::string& path, const std::string& params, double dt, double bitTime)
    {
        Load(path, params, dt, bitTime);
    }
    // The library at path and AMI_Init of params over a unit impulse of 512 samples; error says
    // what failed.
    void Load(const std::string& path, std::string params, double dt, double bitTime)
    {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            error = dlerror();
            return;
        }
        auto init = reinterpret_cast<TAmiInitFn>(dlsym(library, "AMI_Init"));
        getWave = reinterpret_cast<TAmiGetWaveFn>(dlsym(library, "AMI_GetWave"));
        close = reinterpret_cast<TAmiCloseFn>(dlsym(library, "AMI_Close"));
        if (!init || !getWave || !close) {
            error = path + " lacks an AMI export";
            return;
        }
        std::vector<double> impulse(512, 0.0);
        impulse[0] = 1.0 / dt;
        char* out = nullptr;
        char* msg = nullptr;
        if (init(impulse.data(), long(impulse.size()), 0, dt, bitTime, &params[0], &out, &handle,
                 &msg) != 1)
            error = "AMI_Init failed in " + path + (msg ? std::string(": ") + msg : "");
    }
    TLoadedModel(const TLoadedModel&) = delete;
    TLoadedModel& operator=(const TLoadedModel&) = delete;
    // The library stays loaded: what it left behind (at exit) needs its code.
    ~TLoadedModel()
    {
        if (handle && close)
            close(handle);
    }
};

// The blocks of the side-by-side benchmarks: 1 Ki to 4 Mi samples, each four times the last.
inline void ShippedBlocks(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(4)->Range(1 << 10, 4 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace orvbench

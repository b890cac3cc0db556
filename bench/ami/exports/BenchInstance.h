// A model instance for the export benchmarks that link the library.
#pragma once

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"

namespace orvbench {

// AMI_Init of the parameter text over a unit impulse of 512 samples; the handle, or null (and
// nothing left open) when Init failed.
inline void* InitUnitImpulse(std::string params, double dt, double bitTime)
{
    std::vector<double> impulse(512, 0.0);
    impulse[0] = 1.0 / dt;
    void* handle = nullptr;
    char* out = nullptr;
    char* msg = nullptr;
    if (AMI_Init(impulse.data(), long(impulse.size()), 0, dt, bitTime, &params[0], &out, &handle,
                 &msg) == 1)
        return handle;
    AMI_Close(handle);
    return nullptr;
}

}  // namespace orvbench

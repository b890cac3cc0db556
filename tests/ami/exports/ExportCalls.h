// AMI_Init of a parameter string on a small impulse response, for the in-process export tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ami/exports/AMIExports.h"

namespace orvtest {

// A new instance of params (1 ps samples, 32 ps bits, a unit impulse); null when Init fails.
inline void* InitInstance(const std::string& params)
{
    std::vector<char> text(params.begin(), params.end());
    text.push_back('\0');
    std::vector<double> ir(64, 0.0);
    ir[3] = 1.0;
    char* out = nullptr;
    char* msg = nullptr;
    void* handle = nullptr;
    EXPECT_EQ(1, AMI_Init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, text.data(), &out, &handle,
                          &msg))
        << (msg ? msg : "");
    EXPECT_NE(nullptr, handle);
    return handle;
}

}  // namespace orvtest

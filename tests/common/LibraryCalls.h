// Calls of the real OrvaneAMI.so shared by the tests that load it: the library to load, a report
// file of a child process, and AMI_Init on a fresh handle.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ami/abi/TAmiLibrary.h"

namespace orvtest {

inline std::string LibraryPath()
{
    // A different build of the library can be named for a manual run.
    if (const char* other = std::getenv("ORV_AMI_TEST_LIBRARY"))
        return other;
    return ORV_LIBRARY_PATH;
}

inline void Report(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app) << text;
}

// Init on a fresh handle with a parameter string; hands back result, handle and message.
struct TInitCall {
    long result = -1;
    void* handle = nullptr;
    std::string msg;
    bool msgSet = false;
};

inline TInitCall Init(ORV::TAmiLibrary& lib, const char* params, std::vector<double>& ir,
                      void* handle = nullptr)
{
    TInitCall c;
    c.handle = handle;
    char* out = nullptr;
    char* msg = nullptr;
    std::vector<char> text;
    char* p = nullptr;
    if (params) {
        text.assign(params, params + std::strlen(params) + 1);
        p = text.data();
    }
    c.result = lib.init(ir.data(), long(ir.size()), 0, 1e-12, 32e-12, p, &out, &c.handle, &msg);
    if (msg) {
        c.msgSet = true;
        c.msg = msg;
    }
    return c;
}

}  // namespace orvtest

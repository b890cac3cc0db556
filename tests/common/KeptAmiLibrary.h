// An AMI library loaded once for the whole test program and never unloaded, as a host keeps it
// (it holds process-wide state, and leak reports can name its functions).
#pragma once

#include <map>
#include <string>

#include "ami/abi/TAmiLibrary.h"

namespace orvtest {

struct TKeptAmiLibrary {
    ORV::TAmiLibrary library;
    bool loaded = false;
    std::string error;  // the loader's text when it did not load
};

inline const TKeptAmiLibrary& KeptAmiLibrary(const std::string& path)
{
    static auto* kept = new std::map<std::string, TKeptAmiLibrary*>;
    TKeptAmiLibrary*& one = (*kept)[path];
    if (!one) {
        one = new TKeptAmiLibrary;
        one->loaded = one->library.Load(path, one->error);
    }
    return *one;
}

}  // namespace orvtest

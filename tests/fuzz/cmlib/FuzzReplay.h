// Replays the seed and crash inputs of a fuzz target of this folder through its entry point
// (linked into the test program).
#pragma once

#include <gtest/gtest.h>

#include "common/TempDir.h"

#include <dirent.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace orvtest {

// Runs every file of seeds/<name>/ and crashes/<name>/ (dot files aside); the number run.
inline int ReplayFuzzInputs(const std::string& name)
{
    int replayed = 0;
    for (const char* kind : {"seeds", "crashes"}) {
        const std::string dir = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/cmlib/" + kind + "/" + name;
        DIR* d = opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string bytes = ReadFile(dir + "/" + e->d_name);
            SCOPED_TRACE(dir + "/" + e->d_name);
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++replayed;
        }
        closedir(d);
    }
    return replayed;
}

} // namespace orvtest

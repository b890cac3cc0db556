// Tests on the stand-alone simulator program: a fresh lower-case folder whose ".spiceinit" loads
// the deliverable library (the program reads that file from the folder it starts in).
#pragma once

#include <gtest/gtest.h>

#include "cmlib/SpiceHarness.h"

#include <sys/stat.h>

#include <string>

namespace orvtest {

constexpr const char* kNgspiceProgram = "/usr/bin/ngspice";

class TStandAlone : public ::testing::Test {
protected:
    LowerCaseTempDir tmp;
    std::string dir = tmp.Path() + "/";

    void SetUp() override
    {
        struct stat st {};
        if (::stat(kNgspiceProgram, &st) != 0)
            GTEST_SKIP() << "ngspice program not installed";
        tmp.Write(".spiceinit", std::string("codemodel ") + ORV_LIBRARY_PATH + "\n");
    }
};

} // namespace orvtest

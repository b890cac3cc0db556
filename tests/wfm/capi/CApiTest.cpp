// The C header works from C code.
#include <gtest/gtest.h>

#include "wfm/WfmTestUtil.h"

extern "C" int capiRoundTrip(const char* path);

TEST(WfmCHeader, UsableFromC)
{
    wfmtest::TempDir dir;
    EXPECT_EQ(1, capiRoundTrip(dir.File("c.s1p").c_str()));
}

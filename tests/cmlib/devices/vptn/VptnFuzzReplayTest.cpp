// Every seed and crash input of the pattern fuzz target, replayed.

#include "fuzz/cmlib/FuzzReplay.h"

TEST(VptnFuzzReplay, SeedsAndCrashInputs) { EXPECT_GT(orvtest::ReplayFuzzInputs("VptnPattern"), 0); }

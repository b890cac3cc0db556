// Every seed and crash input of the raw-file conversion fuzz target, replayed.

#include "fuzz/cmlib/FuzzReplay.h"

TEST(PortFuzzReplay, SeedsAndCrashInputs) { EXPECT_GT(orvtest::ReplayFuzzInputs("PortRaw"), 0); }

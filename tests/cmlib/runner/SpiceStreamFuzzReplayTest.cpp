// Replays the inputs of the continuing run's raw-file layout fuzz target.

#include "fuzz/cmlib/FuzzReplay.h"

TEST(SpiceStreamFuzzReplay, SeedsAndCrashInputs) { EXPECT_GT(orvtest::ReplayFuzzInputs("SpiceStreamRaw"), 0); }

// The folders of one fuzz target's saved inputs, for its replay program (FuzzReplayTest.cpp).
extern const char* const kFuzzCrashDir;
extern const char* const kFuzzSeedDir;
const char* const kFuzzCrashDir = ORV_FUZZ_CRASH_DIR;
const char* const kFuzzSeedDir = ORV_FUZZ_SEED_DIR;

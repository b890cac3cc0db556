// Solver inputs through the whole solve on stand-in solvers: hand-over, overlap check, the two
// solves, the external inductance, the sweeps and both model writers. Console text goes to
// standard output (run the fuzzer with -close_fd_mask=1). Each solve's run folder lies in the
// target's scratch folder.
#include <cstdint>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecords.h"
#include "fsvr/core/TFSvrBase.h"
#include "fsvr/driver/FSvrEntry.h"
#include "fsvr/driver/TORVFSvr.h"
#include "fsvr/stub/FSvrParsedInput.h"
#include "fsvr/stub/FSvrStubSolvers.h"
#include "fuzz/FuzzSupport.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || orvfuzz::ScratchDir().empty()) return 0;
    const int32_t form = (data[0] & 1) ? FSVR_FORM_RLGC : FSVR_FORM_TABLE;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> lines = orvtest::TrimmedLines(text);
    orvtest::StubSolvers stub;
    {
        TORVFSvr driver;
        try {
            if (driver.ParseAndSolve(lines, form) == 0) {
                std::string model;
                if (!driver.FormatModel(driver.Root()->fsvrRes, nullptr, form, model) &&
                    driver.Root()->fsvrRes->count >= 2)
                    __builtin_trap();  // a solved result that does not format
            }
        } catch (...) {
            fsvrCurrentExceptionText();
        }
    }
    if (sFSvrDat || SolverTable[0] || SolverTable[1]) __builtin_trap();  // a solve left behind
    return 0;
}

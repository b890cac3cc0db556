// The IBIS checker kit on arbitrary bytes: version detection and the full check.

#include "cmlib/ibis/kit/TIbsChecker.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ORV::TIbsChecker::DetectVersionText(text);
    ORV::TIbsChecker checker;
    checker.CheckText("fuzz.ibs", text);
    if (const ORV::TIbsFile* f = checker.Current()) {
        size_t rows = 0;
        for (const ORV::TIbsModel& m : f->models)
            rows += m.pullup.rows.size() + m.rising.size() + m.modelSpec.size();
        (void)rows;
    }
    checker.Summary();
    return 0;
}

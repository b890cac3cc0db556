// The IBIS checker kit as the IBIS import runs it on a file: the version detected from the file,
// then the version-1 check or the full check, its messages written to a log stream, its faults and
// parse read, and the summary. Every fault of a model, submodel or selector names it.

#include "cmlib/ibis/kit/TIbsChecker.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* const log = std::fopen("/dev/null", "w");
    const std::string path = orvfuzz::InputFile("fuzz.ibs", data, size);
    const ORV::TIbsVersion version = ORV::TIbsChecker::DetectVersion(path);
    if (!version.opened)
        return 0;
    ORV::TIbsChecker checker;
    checker.SetMessageStream(log);
    if (version.major == 1) {
        checker.CheckVersion1(path);
        if (checker.Current())
            __builtin_trap();  // the version-1 check keeps no parse
    } else if (version.major > 1) {
        checker.Check(path);
        if (const ORV::TIbsFile* f = checker.Current()) {
            size_t rows = 0;
            for (const ORV::TIbsModel& m : f->models)
                rows += m.pullup.rows.size() + m.rising.size() + m.modelSpec.size();
            (void)rows;
        }
    } else {
        return 0;  // the import refuses a file of no version before checking it
    }
    for (const ORV::TIbsFault& fault : checker.Faults())
        if (fault.owner.kind != ORV::TIbsOwner::FRAME && fault.text.find(fault.owner.name) == std::string::npos)
            __builtin_trap();
    checker.PrintSummary(log);
    return 0;
}

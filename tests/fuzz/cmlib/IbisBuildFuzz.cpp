// A whole IBIS buffer build on arbitrary file contents: check, import, corner tables and the
// switching-coefficient fits of the first model the file names, or of its first [Model Selector]
// (a deck may name either).

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/ibis/ibisBuffer.h"
#include "cmlib/ibis/kit/TIbsChecker.h"
#include "fuzz/FuzzSupport.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The import writes its check log into the working directory, and this target its input as
// "f.ibs": both go to the private scratch folder, the working directory from the first input.
bool InScratchFolder()
{
    return ::access(orvfuzz::EnterScratchDir().c_str(), W_OK) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!InScratchFolder())
        return 0;
    ORV::cmSetReportQuiet(true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ORV::TIbsChecker checker;
    checker.CheckText("f.ibs", text);
    const ORV::TIbsFile* parse = checker.Current();
    if (!parse || parse->models.empty())
        return 0;
    const bool selector = size % 2 == 1 && !parse->modelSelectors.empty();
    std::string model = selector ? parse->modelSelectors[0].name : parse->models[0].name;
    if (model.empty() || model.size() > 200)
        return 0;
    // as a deck may write it: as in the file, in another case (names match in any case), or a
    // name the file does not hold
    const int form = int(size / 7 % 4);
    for (char& c : model)
        c = form == 1 ? char(std::tolower(static_cast<unsigned char>(c)))
            : form == 2 ? char(std::toupper(static_cast<unsigned char>(c)))
                        : c;
    if (form == 3)
        model += "_absent";
    FILE* f = std::fopen("f.ibs", "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ORV::cmContext* ctx = ORV::cmEnsureContext();
    ORV::cmClearFatal();
    const char* corners[] = {"typ", "min", "max", "fast", "slow"};
    // the model card's parameters: the corner, power on or off, the ramps' use
    ORV::ibisBuffer* b = ORV::ibisCreateBuffer("f.ibs", model.c_str(), corners[size % 5], size / 11 % 2 ? "off" : "on",
                                               int(size % 3), int((size / 3) % 3));
    if (b) {
        ORV::ibisBuildModel(ctx, b);
        ORV::ibisFreeBuffers(b);
    }
    ORV::cmClearFatal();
    // Device records stay in the library's pool until process exit: end the library here as the
    // process would, or a long run piles up every buffer it ever built.
    ORV::cmLibraryCleanup();
    return 0;
}

// C-callable access to W-element table models: one process-wide reader.
#include <memory>

#include "foundation/Guard.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/wfm.h"

namespace {

std::unique_ptr<ORV::TTabReader>& tabSlot()
{
    static std::unique_ptr<ORV::TTabReader> slot;
    return slot;
}

// Sets every output that is given to its empty value.
void clearOutputs(char** modelName, int* nlines, int* nfreq, double** freqs, double***** sets)
{
    if (modelName)
        *modelName = nullptr;
    if (nlines)
        *nlines = 0;
    if (nfreq)
        *nfreq = 0;
    if (freqs)
        *freqs = nullptr;
    if (sets)
        *sets = nullptr;
}

}  // namespace

extern "C" void* wfmTabOpen(const char* text, char** modelName, int* nlines, int* nfreq,
                            double** freqs, double***** sets, int isFile)
{
    return ORV::gGuardedValue<void*>(nullptr, [&]() -> void* {
        tabSlot().reset();
        clearOutputs(modelName, nlines, nfreq, freqs, sets);
        if (!text)
            return nullptr;
        std::unique_ptr<ORV::TTabReader> reader(new ORV::TTabReader(nullptr));
        if (!reader->Parse(text, isFile != 0))
            return nullptr;
        tabSlot() = std::move(reader);
        ORV::TTabReader* r = tabSlot().get();
        if (modelName)
            *modelName = const_cast<char*>(r->ModelName().c_str());
        if (nlines)
            *nlines = r->LineCount();
        if (nfreq)
            *nfreq = r->PointCount();
        if (freqs)
            *freqs = r->XData();
        if (sets)
            *sets = const_cast<double****>(r->Items().data());
        return r;
    }, [&](const ORV::TCaught&) {
        tabSlot().reset();
        clearOutputs(modelName, nlines, nfreq, freqs, sets);
    });
}

extern "C" void wfmTabClose(void)
{
    ORV::gGuarded([&] {
        tabSlot().reset();
    }, nullptr, ORV::gIgnoreCaught);
}

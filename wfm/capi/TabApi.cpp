// C-callable access to W-element table models: one process-wide reader.
#include <memory>

#include "foundation/Guard.h"
#include "wfm/tab/TTabReader.h"
#include "wfm/wfm.h"

namespace {

// Keeps at most one parsed table per process and lends its contents to C callers. wfmTabOpen
// empties the slot, parses into a local reader and moves that into the slot only on success. The
// outputs point into the reader itself, not to copies, so they and the returned handle end with
// the next open, even a failed one, or with wfmTabClose.
std::unique_ptr<ORV::TTabReader>& tabSlot()
{
    static std::unique_ptr<ORV::TTabReader> slot;
    return slot;
}

// What wfmTabOpen hands out; empty: every output cleared.
struct TTabOutputs {
    char* modelName = nullptr;
    int nlines = 0;
    int nfreq = 0;
    double* freqs = nullptr;
    double**** sets = nullptr;
};

// Sets every output that is given.
void setOutputs(const TTabOutputs& v, char** modelName, int* nlines, int* nfreq, double** freqs,
                double***** sets)
{
    if (modelName)
        *modelName = v.modelName;
    if (nlines)
        *nlines = v.nlines;
    if (nfreq)
        *nfreq = v.nfreq;
    if (freqs)
        *freqs = v.freqs;
    if (sets)
        *sets = v.sets;
}

}  // namespace

extern "C" void* wfmTabOpen(const char* text, char** modelName, int* nlines, int* nfreq,
                            double** freqs, double***** sets, int isFile)
{
    return ORV::gGuardedValue<void*>(nullptr, [&]() -> void* {
        tabSlot().reset();
        // Cleared before the first return, so a null text or a failed parse leaves no output
        // pointing into the reader just destroyed.
        setOutputs(TTabOutputs(), modelName, nlines, nfreq, freqs, sets);
        if (!text)
            return nullptr;
        std::unique_ptr<ORV::TTabReader> reader(new ORV::TTabReader(nullptr));
        if (!reader->Parse(text, isFile != 0))
            return nullptr;
        tabSlot() = std::move(reader);
        ORV::TTabReader* r = tabSlot().get();
        // Taken from the stored reader; sets is the storage of its item vector, which the caller
        // must not free.
        setOutputs({const_cast<char*>(r->ModelName().c_str()), r->LineCount(), r->PointCount(),
                    r->XData(), const_cast<double****>(r->Items().data())},
                   modelName, nlines, nfreq, freqs, sets);
        return r;
    }, [&](const ORV::TCaught&) {
        tabSlot().reset();
        setOutputs(TTabOutputs(), modelName, nlines, nfreq, freqs, sets);
    });
}

extern "C" void wfmTabClose(void)
{
    ORV::gGuarded([&] {
        tabSlot().reset();
    }, nullptr, ORV::gIgnoreCaught);
}

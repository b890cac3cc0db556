// C-callable access to the process-wide raw-file reader.
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Guard.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/wfm.h"

namespace {

// Holds the one reader that the C functions share; it is created empty at the first call.
std::unique_ptr<ORV::TRawReader>& rawSlot()
{
    static std::unique_ptr<ORV::TRawReader> slot;
    return slot;
}

}  // namespace

// The slot keeps ownership of the returned reader: the caller must not free it, and the pointer
// ends with the next wfmRawOpen or wfmRawClose. The previous reader is dropped before the path is
// looked at, so a failed open leaves none.
extern "C" void* wfmRawOpen(const char* path)
{
    return ORV::gGuardedValue<void*>(nullptr, [&]() -> void* {
        rawSlot().reset();
        if (!path)
            return nullptr;
        // Kept local until Read succeeds, so a file that can't be read never reaches the slot.
        std::unique_ptr<ORV::TRawReader> reader(new ORV::TRawReader(nullptr));
        if (!reader->Read(path))
            return nullptr;
        rawSlot() = std::move(reader);
        return rawSlot().get();
    }, [&](const ORV::TCaught&) {
        rawSlot().reset();
    });
}

namespace ORV {

// The caller provides room in arrays for x and each column found: up to 1 + nnames pointers, or 1
// + 2 * nnames with withImag.
int wfmRawColumns(TRawReader& reader, double** arrays, int* npoints, bool withImag, int nnames,
                  char** names, bool readNext)
{
    if (!arrays)
        return -1;
    if (readNext) {
        // Moves on before anything is fetched; behind the last plot it returns with arrays and
        // npoints unwritten.
        if (reader.IsLastPlot() || !reader.ReadNext())
            return -1;
    }
    if (npoints)
        *npoints = reader.PointCount();
    const std::vector<std::string>& columns = reader.ColumnNames();
    std::vector<bool> used(columns.size(), false);
    std::vector<int> noted;
    for (int k = 0; k < nnames && names; ++k) {
        if (!names[k])
            continue;
        const std::size_t len = std::strlen(names[k]);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A name matches as a prefix and takes the first column still free: "out" given twice
            // over columns outp and outn yields outp, then outn.
            if (used[c] || columns[c].compare(0, len, names[k]) != 0)
                continue;
            used[c] = true;
            noted.push_back(int(c));
            if (withImag && reader.HasImagPartner(int(c))) {
                // The imaginary partner sits right behind its real column and is marked used, so
                // that no later name picks it alone.
                used[c + 1] = true;
                noted.push_back(int(c) + 1);
            }
            break;
        }
    }
    arrays[0] = reader.XData();
    for (std::size_t i = 0; i < noted.size(); ++i)
        arrays[i + 1] = reader.Data(noted[i]);
    // A name without a match adds no entry, so later columns move up; compare the count to notice
    // it.
    return 1 + int(noted.size());
}

}  // namespace ORV

extern "C" int wfmRawGetColumns(double** arrays, int* npoints, int withImag, int nnames,
                                char** names, int readNext)
{
    return ORV::gGuardedValue<int>(-1, [&]() -> int {
        ORV::TRawReader* reader = rawSlot().get();
        if (!reader)
            return -1;
        return ORV::wfmRawColumns(*reader, arrays, npoints, withImag != 0, nnames, names, readNext != 0);
    }, ORV::gIgnoreCaught);
}

// Does nothing when no file is open.
extern "C" void wfmRawClose(void)
{
    ORV::gGuarded([&] {
        rawSlot().reset();
    }, nullptr, ORV::gIgnoreCaught);
}

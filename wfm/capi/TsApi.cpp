// C-callable access to Touchstone files: one process-wide reader and the caller's copy of its
// matrices.
#include <memory>
#include <new>
#include <vector>

#include "foundation/Guard.h"
#include "wfm/net/TSpMemory.h"
#include "wfm/ts/TTSReader.h"
#include "wfm/ts/TTSWriter.h"
#include "wfm/wfm.h"

namespace {

// Reads Touchstone files for C callers and writes them from C arrays. wfmTsOpen keeps its reader
// in one static slot and lends out the reader's name and frequencies, but copies the matrices into
// blocks of plain double pairs. wfmTsClose recognises that copy by its address and then drops copy
// and reader together. wfmTsWrite leaves the slot alone and passes the caller's arrays through a
// TSpMemory to a TTSWriter.
struct TTsSlot {
    std::unique_ptr<ORV::TTSReader> reader;
    double**** copy = nullptr;
    int copyCount = 0;
};

TTsSlot& tsSlot()
{
    static TTsSlot slot;
    return slot;
}

// One matrix of n x n (real, imaginary) pairs in one block: row pointers, pair pointers, values.
double*** newPairMatrix(int n)
{
    const std::size_t nn = std::size_t(n) * std::size_t(n);
    // For n = 2 that is 2 row pointers, 4 pair pointers and 8 doubles. One allocation means that
    // one operator delete on the row pointer frees the whole matrix.
    const std::size_t bytes = std::size_t(n) * sizeof(double**) + nn * sizeof(double*) +
                              2 * nn * sizeof(double);
    void* block = ::operator new(bytes);
    double*** rows = static_cast<double***>(block);
    double** pairs = reinterpret_cast<double**>(rows + n);
    double* values = reinterpret_cast<double*>(pairs + nn);
    for (int i = 0; i < n; ++i) {
        rows[i] = pairs + std::size_t(i) * n;
        for (int j = 0; j < n; ++j) {
            // The pairs lie row by row: with n = 2, entry [1][0] starts at values + 2 * (1 * 2 +
            // 0), the fifth double.
            double* v = values + 2 * (std::size_t(i) * n + j);
            v[0] = v[1] = 0.0;
            rows[i][j] = v;
        }
    }
    return rows;
}

// Frees the first count matrices, then the list itself. The count may be smaller than the list, as
// after a copy that stopped halfway; a null list is ignored whatever the count.
void freeCopy(double**** copy, int count)
{
    if (!copy)
        return;
    for (int k = 0; k < count; ++k)
        ::operator delete(copy[k]);
    delete[] copy;
}

// What wfmTsOpen hands out; empty: every output cleared.
struct TTsOutputs {
    char* modelName = nullptr;
    int nport = 0;
    double* refZ = nullptr;
    int nfreq = 0;
    double* freqs = nullptr;
    double**** mats = nullptr;
};

// Sets every output that is given.
void setOutputs(const TTsOutputs& v, char** modelName, int* nport, double** refZ, int* nfreq,
                double** freqs, double***** mats)
{
    if (modelName)
        *modelName = v.modelName;
    if (nport)
        *nport = v.nport;
    if (refZ)
        *refZ = v.refZ;
    if (nfreq)
        *nfreq = v.nfreq;
    if (freqs)
        *freqs = v.freqs;
    if (mats)
        *mats = v.mats;
}

}  // namespace

// Gives 1 when the file is written and 0 for unusable arguments, a null pointer within mats, a
// failed write or a caught exception. With nfreq 0, freqs and mats may be null.
extern "C" int wfmTsWrite(const char* path, int nfreq, int nport, char** portNames,
                          const char* modelName, const double* refZ, const double* freqs,
                          double**** mats)
{
    return ORV::gGuardedValue<int>(0, [&]() -> int {
        if (!path || nfreq < 0 || nport < 1 || (nfreq > 0 && (!freqs || !mats)))
            return 0;
        ORV::TSpMemory data(nullptr);
        data.SetPortCount(nport);
        data.SetMatrixType(ORV::TSpReader::MTX_S);
        data.SetDataFormat(ORV::TSpReader::FMT_RI);
        data.SetRefImpedances(refZ, nport);
        data.SetModelName(modelName ? modelName : "");
        std::vector<std::string> comments;
        // A null name becomes an empty string, so that comment i still belongs to port i.
        for (int i = 0; portNames && i < nport; ++i)
            comments.push_back(portNames[i] ? portNames[i] : "");
        data.SetComments(comments);

        std::vector<ORV::TCplxMatrix> matrices;
        // Frees the matrices on every way out, early returns and exceptions included. Declared
        // after the vector it refers to, it is destroyed before it.
        struct TFree {
            std::vector<ORV::TCplxMatrix>& m;
            ~TFree()
            {
                for (ORV::TCplxMatrix x : m)
                    ORV::wfmFreeCMatrix(nullptr, x);
            }
        } release{matrices};
        for (int k = 0; k < nfreq; ++k) {
            ORV::TCplxMatrix m = ORV::wfmNewCMatrix(nullptr, nport, nport);
            // Stored before the caller's pointers are checked, so the early returns below leave
            // this matrix to TFree.
            matrices.push_back(m);
            if (!mats[k])
                return 0;
            for (int i = 0; i < nport; ++i) {
                if (!mats[k][i])
                    return 0;
                for (int j = 0; j < nport; ++j) {
                    const double* v = mats[k][i][j];
                    if (!v)
                        return 0;
                    m[i][j] = ORV::TCplx(v[0], v[1]);
                }
            }
        }
        data.Fill(freqs, matrices, 0);
        ORV::TTSWriter writer;
        return writer.Write(&data, path) ? 1 : 0;
    }, ORV::gIgnoreCaught);
}

// Returns the reader as a handle, or null with every given output cleared. The previous file is
// closed first, even when the new one then fails to open.
extern "C" void* wfmTsOpen(const char* path, char** modelName, int* nport, double** refZ,
                           int* nfreq, double** freqs, double***** mats)
{
    TTsSlot& slot = tsSlot();
    return ORV::gGuardedValue<void*>(nullptr, [&]() -> void* {
        // One file is open at a time: opening another closes the last, its copy with its reader.
        freeCopy(slot.copy, slot.copyCount);
        // Reset at once, so that if a later step throws, the next open does not free the old copy
        // twice.
        slot.copy = nullptr;
        slot.copyCount = 0;
        slot.reader.reset();
        if (!path) {
            setOutputs(TTsOutputs(), modelName, nport, refZ, nfreq, freqs, mats);
            return nullptr;
        }
        std::unique_ptr<ORV::TTSReader> reader(new ORV::TTSReader(nullptr));
        if (!reader->Read(path) || reader->PortCount() < 1) {
            setOutputs(TTsOutputs(), modelName, nport, refZ, nfreq, freqs, mats);
            return nullptr;
        }
        const int n = reader->PortCount();
        const int count = reader->PointCount();
        // The list has at least one element and starts out all null, so a file without points
        // still gives a valid list.
        double**** copy = new double***[std::size_t(count > 0 ? count : 1)]();
        int made = 0;
        try {
            for (; made < count; ++made) {
                double*** m = newPairMatrix(n);
                // Values are copied into the caller's layout, so changes made through mats do not
                // reach the reader's matrices.
                copy[made] = m;
                ORV::TCplxMatrix src = reader->Items()[std::size_t(made)];
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        m[i][j][0] = src[i][j].real();
                        m[i][j][1] = src[i][j].imag();
                    }
            }
        } catch (...) {
            freeCopy(copy, made);
            throw;
        }
        // The slot is filled only once every matrix is copied; a failure before this leaves it
        // empty.
        slot.reader = std::move(reader);
        slot.copy = copy;
        slot.copyCount = count;
        ORV::TTSReader* r = slot.reader.get();
        setOutputs({const_cast<char*>(r->ModelName().c_str()), n, r->RefImpedances(), count,
                    r->XData(), copy},
                   modelName, nport, refZ, nfreq, freqs, mats);
        // Without mats the caller has no use for the copy, so it goes at once while the reader
        // stays. copyCount keeps its value, which is harmless because freeCopy stops at a null
        // list.
        if (!mats) {
            freeCopy(copy, count);
            slot.copy = nullptr;
        }
        return r;
    }, [&](const ORV::TCaught&) {
        slot.reader.reset();
        setOutputs(TTsOutputs(), modelName, nport, refZ, nfreq, freqs, mats);
    });
}

extern "C" void wfmTsClose(double***** mats)
{
    ORV::gGuarded([&] {
        TTsSlot& slot = tsSlot();
        if (!mats || !*mats)
            return;
        // A copy of a file closed since (by another open) went with it: only the pointer is cleared.
        if (*mats == slot.copy) {
            freeCopy(slot.copy, slot.copyCount);
            slot.copy = nullptr;
            slot.copyCount = 0;
            slot.reader.reset();
        }
        *mats = nullptr;
    }, nullptr, ORV::gIgnoreCaught);
}

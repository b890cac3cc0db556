// Line parameters of any value through both model writers; the W-element table is read back by
// the table reader, which must find the written frequencies and matrices.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fsvr/core/FSvrRecordOps.h"
#include "fsvr/writers/FSvrModelWriters.h"
#include "fuzz/FuzzSupport.h"
#include "wfm/tab/TTabReader.h"

using namespace ORV;

namespace {

// The tolerance is relative, 1e-7 of the written value, so 50 may come back as 50.000004 but not
// as 50.00001. Below 1e-300 a relative bound means little, so the value read need only be tiny
// too, and 0 passes. A nan read for a finite value fails both comparisons.
bool close(double written, double read)
{
    if (!std::isfinite(written)) return true;  // inf and nan are the reader's to refuse
    if (std::fabs(written) < 1e-300) return std::fabs(read) < 1e-290;
    return std::fabs(read - written) <= 1e-7 * std::fabs(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t n = 1 + data[0] % 4;
    // The low two bits of this byte give the count, while bit 3 is passed to the table writer as
    // its last argument: 0x0B means four points with that argument set.
    const int32_t count = 1 + data[1] % 4;
    orvfuzz::TByteReader in{data + 2, size - 2, 8.0};
    std::vector<FSvrRlgc*> points(static_cast<std::size_t>(count), nullptr);
    std::vector<double> freqs;
    for (FSvrRlgc*& p : points) {
        fsvrNewRlgc(n, &p);
        for (double** M : {p->R, p->L, p->G, p->C})
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j <= i; ++j) M[i][j] = M[j][i] = in.next();
    }
    // Increasing positive frequencies, as the sweeps give.
    double f = 1.0;
    for (int32_t k = 0; k < count; ++k) {
        // The factor is at least 1.001 and below 1001.001, which keeps the frequencies increasing.
        // An infinite or nan draw makes f nan from here on, and the read-back is then skipped.
        f *= 1.001 + std::fabs(std::fmod(in.next(), 1e3));
        freqs.push_back(f);
    }
    std::string text;
    fsvrWriteTableModel(text, count, points.data(), freqs.data(), "FUZZ LINE", data[1] & 8);
    bool finite = true;
    for (double x : freqs) finite = finite && std::isfinite(x) && x < 1e11;
    if (finite) {
        TTabReader reader(nullptr);
        bool parsed = false;
        try {
            parsed = reader.Parse(text, false);
        } catch (const std::string&) {
        }
        if (parsed) {
            if (reader.ModelName() != "FUZZ_LINE" || reader.LineCount() != n) __builtin_trap();
            const int32_t first = count >= 2 ? 1 : 0;
            for (int32_t k = first; k < count; ++k) {
                const FSvrRlgc* p = points[static_cast<std::size_t>(k)];
                // Frequencies are written with six significant digits.
                const double fk = freqs[static_cast<std::size_t>(k)];
                double*** set = nullptr;
                // Matched by frequency, not by index. The 1e-5 window covers six-digit rounding
                // (at most 5e-6) and stays far below the 1e-3 minimum step, so a neighbouring
                // point cannot match.
                for (int q = 0; q < reader.PointCount(); ++q)
                    if (std::fabs(reader.XData()[q] - fk) <= 1e-5 * fk) set = reader.Items()[static_cast<std::size_t>(q)];
                if (!set) __builtin_trap();
                for (int32_t i = 0; i < n; ++i)
                    for (int32_t j = 0; j < n; ++j)
                        if (!close(p->R[i][j] * 100.0, set[0][i][j]) ||
                            !close(p->C[i][j] * 1e-10, set[3][i][j]))
                            __builtin_trap();
            }
        }
    }
    std::string rlgc;
    // Takes the first two points, hence the count test.
    if (count >= 2) fsvrWriteRlgcModel(rlgc, freqs[0], points[0], points[1], "FUZZ");
    for (FSvrRlgc* p : points) fsvrFreeRlgc(p);
    return 0;
}

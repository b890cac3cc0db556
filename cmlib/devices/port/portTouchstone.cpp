/*
 * Builds an S-matrix column by column from a simulator raw file and hands it to the Touchstone
 * writer. portConvert opens the file once, then makes one pass per driven port: each pass fetches
 * that excitation's source and port voltages and fills one column at every frequency. The first
 * pass fixes the frequency grid that later passes must match. Only a full matrix is written;
 * otherwise the run ends with a FAILED line and false.
 */
#include "cmlib/devices/port/portTouchstone.h"

#include "cmlib/util/cmReplaceFile.h"
#include "foundation/FileUtil.h"
#include "wfm/raw/TRawReader.h"
#include "wfm/wfm.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdarg>

namespace ORV {

namespace {

typedef std::complex<double> TComplex;

void say(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void say(std::FILE* out, const char* format, ...)
{
    // A null stream silences the progress lines without changing the conversion.
    if (!out)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    // Flushed per line, so that progress shows at once even when stdout is a buffered pipe or
    // file.
    std::fflush(out);
}

// The tolerance is relative to a: at 1e9 a difference of 1 still passes, while at 0 only an exact
// match does.
bool sameFrequency(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(a); }

} // namespace

std::string portOutputPath(const std::string& rawPath, int n)
{
    const size_t slash = rawPath.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only behind the last separator: for two ports "a/amp.raw" gives "a/amp.s2p",
    // but "run.d/out" gives "run.d/out.s2p".
    const size_t dot = rawPath.find_last_of('.');
    std::string base = (dot != std::string::npos && dot >= nameStart) ? rawPath.substr(0, dot) : rawPath;
    return base + ".s" + std::to_string(n) + "p";
}

// Prints the same sequence that portConvert prints for a file it can't open, so both failures read
// alike in the log.
void portRawMissing(const std::string& rawPath, int n, std::FILE* out)
{
    say(out, "Start post-processing raw %s...\n", rawPath.c_str());
    say(out, "Generate %s is not found for processing...\n", rawPath.c_str());
    say(out, "Generate %s status: FAILED\n", portOutputPath(rawPath, n).c_str());
}

bool portConvert(const std::string& rawPath, const std::vector<portProbe>& ports, std::FILE* out,
                 unsigned pauseSeconds)
{
    say(out, "Start post-processing raw %s...\n", rawPath.c_str());
    if (pauseSeconds)
        ::sleep(pauseSeconds);
    const int n = int(ports.size());
    const std::string outPath = portOutputPath(rawPath, n);

    // Declared outside the try block because its refusal text is still needed after a failed read.
    TRawReader reader(nullptr);
    bool opened = false;
    try {
        // The order matters: without ports nothing is read, and the point count is asked for only
        // after a successful read. An exception counts as a failed read.
        opened = n > 0 && reader.Read(rawPath) && reader.PointCount() > 0;
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        say(out, "Generate %s is not found for processing...\n", rawPath.c_str());
        // a file that is there but does not read: the reader's cause
        if (n > 0 && gIsReadableFile(rawPath))
            say(out, "%s\n", reader.Refusal().empty() ? (rawPath + ": its first plot holds no points").c_str()
                                                       : reader.Refusal().c_str());
        say(out, "Generate %s status: FAILED\n", outPath.c_str());
        return false;
    }

    // s[(k * n + i) * n + l] = S_il at frequency k
    std::vector<TComplex> s;
    std::vector<double> freqs;
    int count = 0;
    bool complete = true;
    // Column layout: 0 is frequency, 1 and 2 are the source voltage's real and imaginary parts,
    // then one such pair per port from 3 on. Two ports need 7 columns, with port 2 in 5 and 6.
    std::vector<double*> arrays(size_t(2 * n + 3), nullptr);
    std::vector<char*> names(static_cast<size_t>(n + 1));
    for (int l = 0; l < n && complete; ++l) {
        names[0] = const_cast<char*>(ports[size_t(l)].source.c_str());
        for (int i = 0; i < n; ++i)
            names[size_t(i + 1)] = const_cast<char*>(ports[size_t(i)].port.c_str());
        say(out, "Processing data for port %d: %s...\n", l + 1, ports[size_t(l)].name.c_str());
        int points = 0;
        int got = -1;
        try {
            // The last argument is false for the first plot and true for later ones, so the passes
            // must run in port order on this one reader.
            got = wfmRawColumns(reader, arrays.data(), &points, true, n + 1, names.data(), l > 0);
        } catch (...) {
            got = -1;
        }
        // A missing probe column or a point count unlike the first plot's rejects the excitation;
        // indexing below relies on both.
        bool usable = got == 2 * n + 3 && points > 0 && (l == 0 || points == count);
        if (usable && l == 0) {
            count = points;
            // Copied, because the next pass fills the same column pointers again.
            freqs.assign(arrays[0], arrays[0] + count);
            s.assign(size_t(count) * size_t(n) * size_t(n), TComplex());
        }
        for (int k = 0; usable && k < count; ++k) {
            const TComplex vs(arrays[1][k], arrays[2][k]);
            // Each point must lie on the first plot's grid, and the source voltage, being the
            // divisor, must be finite and nonzero.
            if (!sameFrequency(freqs[size_t(k)], arrays[0][k]) || vs == TComplex() ||
                !std::isfinite(vs.real()) || !std::isfinite(vs.imag())) {
                usable = false;
                break;
            }
            for (int i = 0; i < n; ++i) {
                TComplex vi(arrays[size_t(3 + 2 * i)][k], arrays[size_t(4 + 2 * i)][k]);
                // With V_s = 1, a matched driven port sits at 0.5 and gives 2 * 0.5 - 1 = 0, an
                // open one at 1 gives 1. At another port nothing is subtracted, so 0.5 there gives
                // 1.
                TComplex v = 2.0 * vi - (i == l ? vs : TComplex());
                s[(size_t(k) * n + size_t(i)) * n + size_t(l)] = v / vs;
            }
        }
        if (!usable) {
            say(out, "Error processing data for port %s...\n", ports[size_t(l)].name.c_str());
            // Ends the outer loop: one bad excitation leaves a column unfilled, so no file is
            // written.
            complete = false;
        }
    }

    bool written = false;
    if (complete) {
        std::vector<double> z0(static_cast<size_t>(n));
        std::vector<char*> portNames(static_cast<size_t>(n));
        bool sameZ0 = true;
        for (int i = 0; i < n; ++i) {
            z0[size_t(i)] = ports[size_t(i)].z0;
            portNames[size_t(i)] = const_cast<char*>(ports[size_t(i)].name.c_str());
            sameZ0 = sameZ0 && z0[size_t(i)] == z0[0];
        }
        if (!sameZ0)
            say(out, "Warning: the ports' reference impedances differ; the option line gives "
                     "port 1's %g ohm...\n", z0[0]);
        // The writer takes nested pointers, mats[k][i][l] leading to a real and imaginary pair.
        // All four vectors get their full size first, since growing one would invalidate the
        // addresses stored in the next. For two ports, mats[1] is &rows[2] and rows[2] is
        // &pairs[4].
        std::vector<double> values(s.size() * 2);
        std::vector<double*> pairs(s.size());
        std::vector<double**> rows(size_t(count) * size_t(n));
        std::vector<double***> mats(static_cast<size_t>(count));
        for (size_t e = 0; e < s.size(); ++e) {
            values[2 * e] = s[e].real();
            values[2 * e + 1] = s[e].imag();
            pairs[e] = &values[2 * e];
        }
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r] = &pairs[r * size_t(n)];
        for (size_t k = 0; k < mats.size(); ++k)
            mats[k] = &rows[k * size_t(n)];
        written = cmReplaceFile(outPath, [&](const std::string& temporary) {
            return wfmTsWrite(temporary.c_str(), count, n, portNames.data(), "SPMDL", z0.data(),
                              freqs.data(), mats.data()) == 1;
        });
    }
    say(out, "Generate %s status: %s\n", outPath.c_str(), written ? "OK" : "FAILED");
    return written;
}

} // namespace ORV

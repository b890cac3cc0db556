// Diagnostic text of a difference model and plot files of its elements.
#include "cmlib/fit/diffModel.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <string>

namespace ORV {

namespace {

// Closes the heading block, between the title and the counts.
const char* const kRule = "------------------------------------------------------\n";

// Prints a row per line inside brackets. The const pointer type lets the model's own values arrays
// be passed without a copy.
void writeMatrix(std::FILE* f, double* const* m, int n)
{
    for (int i = 0; i < n; ++i) {
        std::fputs("  [ ", f);
        for (int j = 0; j < n; ++j)
            std::fprintf(f, "%7.3e\t", m[i][j]);
        std::fputs("]\n", f);
    }
}

void writeSample(std::FILE* f, const DiffSample* s, int n)
{
    std::fprintf(f, "  Freq.(Hz) = %7.3e\n", s->freq);
    std::fprintf(f, "  Trace Val = %7.3e\n", s->trace);
    std::fputs("  SampleVal =\n", f);
    writeMatrix(f, s->values, n);
}

void writeVector(std::FILE* f, const char* title, const double* v, int count)
{
    std::fprintf(f, "%s", title);
    for (int k = 0; k < count; ++k)
        std::fprintf(f, "%7.3e  ", v[k]);
    std::fputs("]\n", f);
}

// The corners as added, or in ascending order; five a line.
void writePoles(std::FILE* f, const char* title, const DiffModel* m, bool ascending)
{
    // The two listings differ only in the index. With wc = {5e6, 1e6} and poleOrder = {1, 0}, the
    // plain list prints 5e6 then 1e6 and the ascending one 1e6 then 5e6.
    std::fputs(title, f);
    for (int k = 0; k < m->order; ++k) {
        std::fprintf(f, "%7.3e \t", m->wc[ascending ? m->poleOrder[k] : k]);
        if (k % 5 == 4)
            std::fputs("\n", f);
    }
}

// Reads the sample list twice per element, first for the sampled values and then for the model at
// the same frequencies, so both data sets share their abscissas.
bool writePlots(const DiffModel* m, const char* prefix)
{
    const int n = m->size;
    bool ok = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Indexes are zero-based and follow the prefix directly: prefix "h" with i = 0, j = 1
            // gives "h01.plt".
            const std::string name =
                std::string(prefix) + std::to_string(i) + std::to_string(j) + ".plt";
            std::FILE* f = std::fopen(name.c_str(), "w");
            // A file that cannot be opened makes the result false but does not stop the remaining
            // elements from being plotted.
            if (!f) {
                ok = false;
                continue;
            }
            std::fputs("\n\n\"DataSet: Sampled Data\n", f);
            for (const DiffSample* s = m->samples; s; s = s->next) {
                // The 0 Hz sample is plotted at abscissa 1.0, because a logarithmic frequency axis
                // has no place for zero.
                if (s->freq == 0.0)
                    std::fprintf(f, "1.0  \t\t%g\n", s->values[i][j]);
                else
                    std::fprintf(f, "%g  \t\t%g\n", s->freq, s->values[i][j]);
            }
            std::fputs("\n\n\"DataSet: Modeled Data\n", f);
            for (const DiffSample* s = m->samples; s; s = s->next) {
                // The model is evaluated at the true frequency, 0 included; only the printed
                // abscissa is moved to 1.0.
                const double v = diffModelValue(m, i, j, s->freq);
                if (s->freq == 0.0)
                    std::fprintf(f, "1.0  \t\t%g\n", v);
                else
                    std::fprintf(f, "%g  \t\t%g\n", s->freq, v);
            }
            // fclose stands first in the condition so the file is closed even when an earlier one
            // failed. It also flushes buffered text, so a full disk can show up here.
            ok = std::fclose(f) == 0 && ok;
        }
    return ok;
}

}  // namespace

bool diffModelDump(const DiffModel* m, const char* path, const char* plotPrefix)
{
    // Rejected before a file is touched. A text file that cannot be opened returns false too, and
    // then no plots are written either.
    if (!m || !path)
        return false;
    // Stays in scope until the return, so it covers the plot files as well as the text.
    const TClassicLocale numbers;
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    const int n = m->size, N = m->sampleCount, K = m->order;
    std::fputs("Difference Model:\n", f);
    std::fputs(kRule, f);
    std::fprintf(f, "Order  #   = %d\n", K);
    std::fprintf(f, "Sample #   = %d\n", N);
    std::fprintf(f, "Model Size = %d\n", n);
    std::fputs("\n Sampling Freq. List:\n", f);
    for (int r = 0; r < N; ++r) {
        std::fprintf(f, "%7.3e Hz\t", m->sampleFreq[r]);
        if (r % 3 == 2)
            std::fputs("\n", f);
    }
    std::fputs("\nSamples List:\n", f);
    int r = 0;
    for (const DiffSample* s = m->samples; s; s = s->next) {
        std::fprintf(f, "Sample[%d]:\n", r++);
        writeSample(f, s, n);
    }
    // After a fit these values are the constant term A0 and no longer the sampled matrix.
    if (m->finalSample) {
        std::fputs("Final Value \n", f);
        writeSample(f, m->finalSample, n);
    }
    writePoles(f, "Wc. List:\n", m, false);
    writePoles(f, "\nWc in Order:\n", m, true);
    std::fputs("\nDiffModel Coeff. Ai:\n", f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::fprintf(f, "Ai[%d][%d]:\n   ", i, j);
            for (int k = 0; k < K; ++k)
                std::fprintf(f, "%7.3e  ", m->ai[i][j][k]);
            std::fputs("\n", f);
        }
    std::fputs("LSFit Matrices:\n", f);
    // The workspace may be absent; the heading is still printed and the section stays empty.
    if (const DiffFitWork* w = m->work) {
        std::fputs("lhsMtx:\n", f);
        for (int row = 0; row < w->rows; ++row) {
            std::fputs("  [ ", f);
            // Column 0 is the constant, so K corners fill K + 1 columns: 3 corners print 4.
            // Columns allocated beyond that are left out.
            for (int c = 0; c <= K; ++c)
                std::fprintf(f, "%7.3e  ", w->lhsMtx[row][c]);
            std::fputs("]\n", f);
        }
        writeVector(f, "rhsVec:\n  [ ", w->rhsVec, w->rows);
        writeVector(f, "ansVec:\n  [ ", w->ansVec, K + 1);
    }
    std::fputs("-------------------------- END -----------------------\n", f);
    bool ok = std::fclose(f) == 0;
    // writePlots comes first in the condition so the plots are written even when closing the text
    // file failed.
    if (plotPrefix)
        ok = writePlots(m, plotPrefix) && ok;
    return ok;
}

}  // namespace ORV

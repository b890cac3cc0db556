// Text dump of a recursive-convolution integrator.
#include "cmlib/convolution/integrator.h"

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

// Prints the title, the values tab-separated on one line, then a newline. With count 0 the array
// is never read, so only the title and the newline appear.
void writeList(std::FILE* f, const char* title, const double* v, int count)
{
    std::fputs(title, f);
    for (int k = 0; k < count; ++k)
        std::fprintf(f, "%7.3e \t", v[k]);
    std::fputs("\n", f);
}

// Prints a matrix given as row pointers, one text line per row. The titles passed in end with a
// two-space indent for the first row, so the separator supplies the same indent for the later
// ones.
void writeRows(std::FILE* f, const char* title, double* const* m, int rows, int cols)
{
    std::fputs(title, f);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j)
            std::fprintf(f, "%7.3e\t", m[i][j]);
        // With 3 rows, rows 0 and 1 end in a newline plus indent and row 2 in a bare newline, so
        // the next title starts at the left edge.
        std::fputs(i + 1 < rows ? "\n  " : "\n", f);
    }
    // Without rows the loop never ends the line that the title opened.
    if (rows == 0)
        std::fputs("\n", f);
}

} // namespace

// Takes over the stream: whenever f is not null it is closed here, even for a null record, so the
// caller must not use or close it afterwards.
void integratorDump(const integrator* r, std::FILE* f)
{
    if (!f)
        return;
    // Stays in scope until the function returns, so it spans all the printing below.
    const TClassicLocale numbers;
    if (r) {
        const int n = r->size, m = r->order;
        std::fputs("Integrator:\n", f);
        std::fputs("-----------------------------------------------------\n", f);
        std::fprintf(f, "Order  #   = %d\n", m);
        std::fprintf(f, "Size   #   = %d\n", n);
        std::fprintf(f, "Time Step  = %7.3e\n", r->timeStep);
        std::fputs(r->method == INTEG_RAMP_INVARIANT ? "Int Method = Ramp Invariant\n\n"
                                                     : "Int Method = Step Invariant\n\n",
                   f);
        std::fputs("wc. List:\n  ", f);
        for (int k = 0; k < m; ++k) {
            std::fprintf(f, "%7.3e Hz\t", r->wc[k]);
            // Breaks the line after every third pole: with 5 poles the break follows k = 2,
            // leaving two on the second line.
            if (k % 3 == 2)
                std::fputs("\n  ", f);
        }
        std::fputs("\n", f);
        writeList(f, "bm:\n  ", r->bm, m);
        writeList(f, "xOld:\n  ", r->xOld, n);
        writeList(f, "y:\n  ", r->y, n);
        writeList(f, "dm:\n  ", r->dm, m);
        writeList(f, "B:\n  ", r->B, n);
        writeRows(f, "zm:\n  ", r->zm, n, m);
        writeRows(f, "zmOld:\n  ", r->zmOld, n, m);
        writeRows(f, "A:\n  ", r->A, n, n);
        std::fputs("ai:\n", f);
        // One block per pair of output g and input j, each listing its m residues in pole order.
        for (int g = 0; g < n; ++g)
            for (int j = 0; j < n; ++j) {
                std::fprintf(f, "ai[%d][%d]:\n  ", g, j);
                for (int k = 0; k < m; ++k)
                    std::fprintf(f, "%7.3e   \t", r->ai[g][j][k]);
                std::fputs("\n", f);
            }
        std::fputs("-------------------------- END -----------------------\n", f);
    }
    std::fclose(f);
}

} // namespace ORV

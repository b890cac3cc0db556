/* Uses the C header from C: writes a one-port Touchstone file and reads it back. */
#include <stddef.h>

#include "wfm/wfm.h"

/* Gives 1 only when the values checked after wfmTsOpen match those passed to wfmTsWrite and
   wfmTsClose has set the pointer to NULL; a failed write or open gives 0 at once. */
int capiRoundTrip(const char* path)
{
    double v0[2] = {0.5, -0.25};
    double v1[2] = {0.125, 1.0};
    double* row0[1] = {v0};
    double* row1[1] = {v1};
    double** m0[1] = {row0};
    double** m1[1] = {row1};
    /* Indexed by frequency, row, column, then real or imaginary part, so [1][0][0][0] is the 0.125
       of v1. */
    double*** mats[2] = {m0, m1};
    double freqs[2] = {1e9, 2e9};
    char* names[1] = {"in"};
    char* model = NULL;
    int ports = 0, count = 0, ok = 0;
    double* z = NULL;
    double* f = NULL;
    double**** copy = NULL;
    if (!wfmTsWrite(path, 2, 1, names, "CMDL", NULL, freqs, mats))
        return 0;
    if (!wfmTsOpen(path, &model, &ports, &z, &count, &f, &copy))
        return 0;
    ok = ports == 1 && count == 2 && f[1] == 2e9 && copy[1][0][0][0] == 0.125 &&
         copy[0][0][0][1] == -0.25 && z[0] == 50.0 && model[0] == 'C';
    wfmTsClose(&copy);
    return ok && copy == NULL;
}

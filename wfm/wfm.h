/* C-callable access to raw, Touchstone and W-element table files. Each open function keeps one
   reader of its kind in a process-wide slot; the next open of that kind or its close function
   destroys it, and the names, counts and arrays handed out point into it until then. Calls must
   come one at a time. No function lets an exception escape: failures give null (with outputs
   cleared), -1 or 0. */
#ifndef ORV_WFM_H
#define ORV_WFM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the raw-file reader by one that has read the first plot of path; null on failure. */
void* wfmRawOpen(const char* path);

/* With readNext, first moves to the next plot (-1 when there is none). Then arrays[0] is the
   scale and arrays[1..] are, for each name in order, the first unused column whose name begins
   with it (and its imaginary partner when withImag and the column is complex). Sets *npoints and
   returns the number of arrays filled; -1 without an open file. arrays must hold
   1 + 2 * nnames entries. */
int wfmRawGetColumns(double** arrays, int* npoints, int withImag, int nnames, char** names,
                     int readNext);

void wfmRawClose(void);

/* Writes a Touchstone file of nport ports: mats[k][i][j] points to the (real, imaginary) pair of
   entry ij at frequency k. refZ (nport values) may be null. Returns 1 when written, else 0. */
int wfmTsWrite(const char* path, int nfreq, int nport, char** portNames, const char* modelName,
               const double* refZ, const double* freqs, double**** mats);

/* Reads a Touchstone file. Out: model name, port count n, reference impedances (n), point count
   F and frequencies in Hz (owned by the reader until wfmTsClose), and a heap copy of the data:
   (*mats)[k][i][j] points to the (real, imaginary) pair of entry ij at frequency k. Returns the
   reader, or null with every output cleared. One file is open at a time: a second wfmTsOpen
   first closes the last (its outputs and copy are then no longer valid). */
void* wfmTsOpen(const char* path, char** modelName, int* nport, double** refZ, int* nfreq,
                double** freqs, double***** mats);

/* Frees the copy made by wfmTsOpen, clears *mats and destroys the Touchstone reader; a copy of a
   file closed since by another wfmTsOpen is only cleared. */
void wfmTsClose(double***** mats);

/* Parses a W-element table model from the file named by text (isFile) or from text itself. Out:
   model name, order N, frequency count, ascending frequencies in Hz and per frequency the
   matrices R, L, G, C ((*sets)[k][m][i][j]), all owned by the reader. Null with every output
   cleared on failure. */
void* wfmTabOpen(const char* text, char** modelName, int* nlines, int* nfreq, double** freqs,
                 double***** sets, int isFile);

void wfmTabClose(void);

#ifdef __cplusplus
}
#endif

#endif

// Appending models and points to a line-table list (shared by the .lcf and table paths).
#pragma once

#include "cmlib/rlgc/lcfModel.h"

namespace ORV {

// Matrix order of the readers' work sets.
enum { LCF_R = 0, LCF_L = 1, LCF_G = 2, LCF_C = 3 };

// A new model from the pool, named by a copy of name (length bytes) upper-cased; not linked
// into any list. Null when the pool is exhausted.
lcfModel* lcfNewModel(cmPool** pool, const char* name, size_t length);
// Appends model at the end of the list.
void lcfAppendModel(lcfModel** head, lcfModel* model);

// Appends a point of size n at frequency f to model (tail: its last point, updated). The first
// point sets the model's line count; another size gives LCF_SYNTAX and stores nothing. The
// matrices are src (R, L, G, C) times scale[k]. With given masks, an entry whose mask is clear
// takes the value of its mirror entry when that one was given, so either triangle may stand
// alone. LCF_NO_MEMORY when the pool is exhausted.
int lcfAddPoint(cmPool** pool, lcfModel* model, lcfPoint** tail, int n, double** const src[4],
                const double scale[4], unsigned char** const given[4], double f);

} // namespace ORV

// W-element table models as line tables: the waveform library's table reader parses the text,
// this side converts the per-metre SI matrices to the table units.
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/rlgc/lcfStore.h"

#include "foundation/InputFile.h"
#include "wfm/wfm.h"

#include <cstring>

namespace ORV {

namespace {

constexpr double kInfinityPoint = 1e11;  // where the table reader puts the INFINITY matrices

bool allZero(double* const* m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (m[i][j] != 0.0)
                return false;
    return true;
}

// The INFINITY block gives L and C only: the resistance and conductance there are those of the
// highest frequency point below it (held, as beyond the last point of any table), not zero.
void holdLossesAtInfinity(lcfModel* model)
{
    lcfPoint* below = nullptr;
    lcfPoint* top = model->first;
    while (top && top->next) {
        below = top;
        top = top->next;
    }
    const int n = model->lineCount;
    if (!below || top->frequency != kInfinityPoint || below->frequency >= kInfinityPoint || !allZero(top->R, n) ||
        !allZero(top->G, n))
        return;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            top->R[i][j] = below->R[i][j];
            top->G[i][j] = below->G[i][j];
        }
}

} // namespace

int lcfReadTable(const char* text, cmPool** pool, lcfModel** head, int isFile)
{
    if (!text || !pool || !head)
        return LCF_CANNOT_OPEN;
    if (isFile && !TInputFile().Open(text))
        return LCF_CANNOT_OPEN;
    char* name = nullptr;
    int n = 0, count = 0;
    double* freqs = nullptr;
    double**** sets = nullptr;
    if (!wfmTabOpen(text, &name, &n, &count, &freqs, &sets, isFile))
        return LCF_TABLE_FAILED;
    // ohm/m, H/m, S/m, F/m to ohm/cm, nH/cm, S/cm, pF/cm
    static const double kScale[4] = {0.01, 1e7, 0.01, 1e10};
    int code = LCF_OK;
    lcfModel* model = lcfNewModel(pool, name ? name : "", name ? std::strlen(name) : 0);
    if (!model)
        code = LCF_NO_MEMORY;
    lcfPoint* tail = nullptr;
    for (int k = 0; k < count && code == LCF_OK; ++k) {
        double** const src[4] = {sets[k][0], sets[k][1], sets[k][2], sets[k][3]};
        code = lcfAddPoint(pool, model, &tail, n, src, kScale, nullptr, freqs[k]);
    }
    wfmTabClose();
    if (code == LCF_OK) {
        holdLossesAtInfinity(model);
        lcfAppendModel(head, model);
    }
    return code;
}

} // namespace ORV

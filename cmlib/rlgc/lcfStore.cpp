/*
 * Builds the linked list of line-table models and their frequency points out of pool memory, and
 * checks the matrices for consistency. A reader makes a model, adds points through a tail pointer
 * it keeps between calls, and then links the model into the list.
 */
#include "cmlib/rlgc/lcfStore.h"

#include "cmlib/math/cmMatrix.h"
#include "cmlib/util/cmPool.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace ORV {

lcfModel* lcfNewModel(cmPool** pool, const char* name, size_t length)
{
    void* rec = nullptr;
    void* text = nullptr;
    if (cmPoolAlloc(sizeof(lcfModel), pool, &rec) != 0 || cmPoolAlloc(length + 1, pool, &text) != 0)
        return nullptr;
    auto* model = static_cast<lcfModel*>(rec);
    model->name = static_cast<char*>(text);
    for (size_t i = 0; i < length; ++i)
        model->name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    model->name[length] = '\0';
    return model;
}

void lcfAppendModel(lcfModel** head, lcfModel* model)
{
    // Walks the links rather than the nodes, so an empty list needs no case of its own.
    while (*head)
        head = &(*head)->next;
    *head = model;
}

int lcfAddPoint(cmPool** pool, lcfModel* model, lcfPoint** tail, int n, double** const src[4],
                const double scale[4], unsigned char** const given[4], double f)
{
    if (model->pointCount == 0)
        model->lineCount = n;
    else if (model->lineCount != n)
        return LCF_SYNTAX;
    void* rec = nullptr;
    if (cmPoolAlloc(sizeof(lcfPoint), pool, &rec) != 0)
        return LCF_NO_MEMORY;
    auto* point = static_cast<lcfPoint*>(rec);
    double** dst[4] = {nullptr, nullptr, nullptr, nullptr};
    // All four matrices are allocated before the point is linked, so an exhausted pool leaves the
    // point list and tail as they were.
    for (int k = 0; k < 4; ++k)
        if (matPoolAlloc(n, n, pool, &dst[k]) != 0)
            return LCF_NO_MEMORY;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // With only [1][0] given as 0.2 and a scale of 0.01, both [0][1] and [1][0] become
                // 0.002. When neither entry is given, src[i][j] is used as it stands.
                const bool mirrored = given && !given[k][i][j] && given[k][j][i];
                dst[k][i][j] = (mirrored ? src[k][j][i] : src[k][i][j]) * scale[k];
            }
    }
    point->R = dst[LCF_R];
    point->L = dst[LCF_L];
    point->G = dst[LCF_G];
    point->C = dst[LCF_C];
    point->frequency = f;
    if (*tail)
        (*tail)->next = point;
    else
        model->first = point;
    *tail = point;
    ++model->pointCount;
    return LCF_OK;
}

int lcfCheckMatrix(double* const* m, int n, bool resistive)
{
    if (n < 1)
        return LCF_OK;
    // A resistive matrix whose first diagonal entry is below 1e-4 skips the symmetry test and the
    // filling in. Its upper entries need only stay within their row's diagonal.
    if (resistive && m[0][0] < 1e-4) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (!(std::fabs(m[i][j]) <= m[i][i]))
                    return LCF_INVALID;
        return LCF_OK;
    }
    // An entry below 1e-4 whose mirror is above it takes the mirror's value (stored files give
    // one triangle and zeros in the other).
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double a = std::fabs(m[i][j]), b = std::fabs(m[j][i]);
            if (a < 1e-4 && b > 1e-4)
                m[i][j] = m[j][i];
            else if (a > 1e-4 && b < 1e-4)
                m[j][i] = m[i][j];
            // The negated comparison also rejects NaN. A pair 5 and 0 has become 5 and 5 and
            // passes; 2 and 1 fails.
            if (!(std::fabs(m[i][j] - m[j][i]) <= 1e-4))
                return LCF_INVALID;
        }
    return LCF_OK;
}

} // namespace ORV

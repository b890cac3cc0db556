// Fuzz target of the tabular RLGC (.lcf) parser: any bytes as a file text. Whatever it returns,
// every model in the list must be whole: its line count within bounds, as many points as it
// counts, each with four matrices of that size.
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"

#include <cstdint>
#include <cstdlib>

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cmPool* pool = nullptr;
    if (cmPoolCreate(4096, &pool) != 0)
        return 0;
    lcfModel* head = nullptr;
    lcfParseText(reinterpret_cast<const char*>(data), size, &pool, &head);
    double sum = 0.0;
    for (const lcfModel* m = head; m; m = m->next) {
        if (m->lineCount < 0 || m->lineCount > LCF_MAX_LINES || !m->name)
            std::abort();
        int count = 0;
        for (const lcfPoint* p = m->first; p; p = p->next, ++count)
            for (int i = 0; i < m->lineCount; ++i)
                for (int j = 0; j < m->lineCount; ++j)
                    sum += p->R[i][j] + p->L[i][j] + p->G[i][j] + p->C[i][j];
        if (count != m->pointCount)
            std::abort();
        (void)lcfTopPoint(m);
    }
    (void)sum;
    cmPoolFree(pool);
    return 0;
}

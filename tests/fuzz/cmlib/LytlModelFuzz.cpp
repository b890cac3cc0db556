// Fuzz target of the lossy line's model set-up: any bytes as a tabular RLGC text (the first byte
// also picks the length), then the sample list, the DC set-up, AC two-ports at a few
// frequencies, the two fits and a short transient of the first model. Whatever the table holds,
// the set-up ends with a result code and the transient's sources stay finite or the line is
// refused.
#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlLine.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cmContext* ctx = cmEnsureContext();
    if (!ctx || size < 1)
        return 0;
    cmSetReportQuiet(true);
    cmClearFatal();
    const double lengthCm = 0.5 + 400.0 * data[0] / 255.0;
    cmPool* pool = nullptr;
    if (cmPoolCreate(4096, &pool) != 0)
        return 0;
    lcfModel* head = nullptr;
    lcfParseText(reinterpret_cast<const char*>(data + 1), size - 1, &pool, &head);
    const int n = head ? head->lineCount : 0;
    if (n >= 1 && n <= CM_LINE_MAX && head->name && head->name[0]) {
        LossyLine* line = lytlCreate(0, n, "fuzz.lcf", head->name, lengthCm);
        if (line && lytlFindModel(line, ctx, head) == 0 && lytlDcSetup(line, ctx) == 0 && !line->shortLine) {
            for (double f : {0.0, 1e3, 1e8, 3e10})
                lytlAcLoad(line, 6.28318530717959 * f);
            lytlDcNetwork(line);
            if (lytlFitIntegrators(line, ctx) == 0) {
                const cmLineLayout* p = line->ports;
                std::vector<double> volts(size_t(p->count), 0.0);
                for (int i = 0; i < n; ++i)
                    volts[size_t(p->nearRef[i])] = 1.0;
                line->dcSolved = 1;
                lytlTranInit(ctx, line, volts.data());
                double t1 = 0.0;
                for (int k = 1; k <= 40; ++k) {
                    const double t0 = k * 0.25 * line->minDelay;
                    lytlAccept(line, t1, 0.0, volts.data());
                    lytlTranEvaluate(line, t0, t1);
                    for (int i = 0; i < n; ++i)
                        if (!std::isfinite(line->nIsrc[i]) || !std::isfinite(line->fIsrc[i]))
                            std::abort();
                    volts[size_t(p->farRef[0])] = 0.5 * std::sin(k);
                    t1 = t0;
                }
            }
        }
        lytlRelease(line);
    }
    cmPoolFree(pool);
    cmClearFatal();
    return 0;
}

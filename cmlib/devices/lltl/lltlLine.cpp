// Record, messages and model loading of the lossless coupled-line device.
#include "cmlib/devices/lltl/lltlLine.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ORV {

namespace {

// Longest model or file name accepted, not counting the terminator: 255 characters pass, 256 are
// refused.
constexpr int kMaxName = 255;

// A pool copy of text, or null (reported fatal with what).
char* copyText(const char* text, size_t length, const char* what)
{
    // One byte more than length, for the terminator written below. The caller has already measured
    // text, so it must not be null here.
    char* copy = static_cast<char*>(cmPoolGet(length + 1));
    if (!copy) {
        cmReport(cmGetContext(), CM_FATAL, 2, lltlMessage, what);
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// n doubles from the pool, or null.
double* poolVector(int n) { return static_cast<double*>(cmPoolGet(size_t(n) * sizeof(double))); }

// Every matrix and vector of the record, taken once.
int allocModal(cmContext* ctx, LosslessLine* line)
{
    // Everything is sized by the line count at creation, so later model loads and transient
    // set-ups only overwrite these arrays. A failure returns 2 unreported; lltlCreate makes the
    // report.
    const int n = line->n;
    if (matPoolAlloc(n, n, &ctx->pool, &line->L) != 0 || matPoolAlloc(n, n, &ctx->pool, &line->C) != 0 ||
        matPoolAlloc(n, n, &ctx->pool, &line->Y) != 0 ||
        matPoolAlloc(n, n, &ctx->pool, &line->VInverse) != 0 ||
        matPoolAlloc(n, n, &ctx->pool, &line->YV2) != 0)
        return 2;
    line->delay = poolVector(n);
    line->nearWave = poolVector(n);
    line->farWave = poolVector(n);
    line->nearCurrent = poolVector(n);
    line->farCurrent = poolVector(n);
    // Two halves: lltlCommit puts the near-end voltages in the first n cells and the far-end
    // voltages in the next n.
    line->work = poolVector(2 * n);
    if (!line->delay || !line->nearWave || !line->farWave || !line->nearCurrent || !line->farCurrent ||
        !line->work || cmWaveHistoryInit(&line->history, n, 64, &ctx->pool) != 0)
        return 2;
    return 0;
}

} // namespace

const char* lltlMessage(cmContext* ctx, int code)
{
    // Texts with a % directive need the matching argument from the cmReport call: a string for
    // 2003, an int for 2015, a double for 2016. Codes outside this family, such as 1 and 2, fall
    // through to the shared lookup.
    const char* text = nullptr;
    switch (code) {
    case 2000: text = ""; break;
    case 2001: text = "delay is very small, treated as a short line."; break;
    case 2002: text = "line number is incompatible."; break;
    case 2003: text = "missing model %s in the given tabular file."; break;
    case 2004: text = "tabular file name is not specified."; break;
    case 2005: text = "tabular file can't be opened or found."; break;
    case 2006: text = "tabular file can't be parsed correctly."; break;
    case 2007: text = "can't find model name in the tabular file."; break;
    case 2008: text = "tabular file frequency can't be parsed correctly."; break;
    case 2009: text = "frequency is not sorted in ascending order."; break;
    case 2010: text = "RLGC matrices syntax error."; break;
    case 2011: text = "can't find model name in the tabular file."; break;
    case 2012: text = "RLGC valud is not valid in the model file."; break;
    case 2013: text = "tabulr file name length exceeds buffer size."; break;
    case 2014: text = "model name length exceeds buffer size."; break;
    case 2015: text = "number of lines %d is invalid."; break;
    case 2016: text = "line length %g is invalid."; break;
    case 2017: text = "lossless t-line does not support AC mode simulation."; break;
    default: return cmMessage(ctx, code);
    }
    return cmMessageText(ctx, text);
}

LosslessLine* lltlCreate(int n, const char* file, const char* model, double lengthCm)
{
    cmContext* ctx = cmGetContext();
    auto* line = static_cast<LosslessLine*>(cmPoolGet(sizeof(LosslessLine)));
    if (!line) {
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "device");
        return nullptr;
    }
    // The layout lookup doubles as the check of the line count: a count without a layout ends in
    // message 2015.
    line->ports = cmLineLayoutOf(n);
    if (!line->ports) {
        cmReport(ctx, CM_FATAL, 2015, lltlMessage, n);
        return nullptr;
    }
    line->n = n;
    line->length = lengthCm;
    // Both tests are written negated so that a NaN length is refused too. The limit is in cm: a
    // length parameter of 500 arrives as 50000 and still passes, while zero and negative lengths
    // fail.
    if (!(lengthCm > 0.0) || !(lengthCm <= 50000.0)) {
        cmReport(ctx, CM_FATAL, 2016, lltlMessage, lengthCm);
        return nullptr;
    }
    const size_t modelLength = model ? std::strlen(model) : 0;
    if (modelLength < 1 || modelLength > size_t(kMaxName)) {
        cmReport(ctx, CM_FATAL, 2014, lltlMessage, model ? model : "");
        return nullptr;
    }
    line->modelName = copyText(model, modelLength, "model file");
    if (!line->modelName)
        return nullptr;
    // Only a to z are changed, whatever the locale. lltlTakeMatrices searches with this upper-case
    // name, while the file name keeps its case.
    for (char* c = line->modelName; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    const size_t fileLength = file ? std::strlen(file) : 0;
    if (fileLength == 0) {
        cmReport(ctx, CM_FATAL, 2004, lltlMessage);
        return nullptr;
    }
    if (fileLength > size_t(kMaxName)) {
        cmReport(ctx, CM_FATAL, 2013, lltlMessage, file);
        return nullptr;
    }
    line->fileName = copyText(file, fileLength, "model file");
    if (!line->fileName)
        return nullptr;
    // The record starts as a short line with the set-up pending. lltlModalSetup clears shortLine
    // only at its very end, so until then no history is read or committed. The -1 in wavesAt
    // matches no simulated time, which forces the first lltlEvaluate to compute.
    line->setupPending = 1;
    line->shortLine = 1;
    line->wavesAt = -1.0;
    if (allocModal(ctx, line) != 0) {
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "modal data");
        return nullptr;
    }
    return line;
}

int lltlTakeMatrices(LosslessLine* line, const lcfModel* list)
{
    // The list is searched by name and line count together, so a model of the right name but
    // another size ends in 2003 as well.
    const lcfModel* model = lcfFindModel(list, line->modelName, line->n);
    const lcfPoint* top = lcfTopPoint(model);
    if (!top)
        return 2003;
    // The values are copied because the list lives in the temporary pool that lltlLoadModel frees.
    matCopy(top->L, line->L, line->n, line->n);
    matCopy(top->C, line->C, line->n, line->n);
    return 0;
}

int lltlLoadModel(cmContext* ctx, LosslessLine* line)
{
    // A private pool holds the parsed table for this call only. Past its creation, each branch
    // must reach the cmPoolFree below, so failures set code instead of returning.
    cmPool* pool = nullptr;
    if (cmPoolCreate(8, &pool) != 0) {
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "memory pool");
        return 2;
    }
    lcfModel* list = nullptr;
    const int read = lcfReadSource(ctx, line->fileName, line->fileName, &pool, &list);
    int code = 0;
    if (read >= LCF_CANNOT_OPEN && read <= LCF_INVALID) {
        // The fixed offset works only while both families keep their messages in the same order;
        // inserting a code in either one shifts the texts.
        code = read + 1001;  // the lossless family's number of the same text
        cmReport(ctx, CM_FATAL, code, lltlMessage);
    } else if (read == LCF_TOO_LARGE) {
        code = 2;
        cmReport(ctx, CM_FATAL, 2, lltlMessage, "line table");
    } else if (read != LCF_OK) {
        // Running out of memory returns 2 without a second report; any other unexpected reader
        // code becomes 1.
        code = read == LCF_NO_MEMORY ? 2 : 1;  // memory failures were reported where they arose
        if (read != LCF_NO_MEMORY)
            cmReport(ctx, CM_FATAL, 1, lltlMessage);
    } else if (lltlTakeMatrices(line, list) != 0) {
        code = 2003;
        cmReport(ctx, CM_FATAL, 2003, lltlMessage, line->modelName);
    }
    // From here list dangles; only the matrices copied into the record remain.
    cmPoolFree(pool);
    line->modelLoaded = code == 0;
    return code;
}

void lltlDcReset(LosslessLine* line)
{
    // With both flags set, the next transient call discards the old history and starts from this
    // DC solution. dcSolved makes lltlModalSetup derive the conductor currents from the series
    // voltages: 0.01 V across a conductor means 1.01 A.
    line->setupPending = 1;
    line->dcSolved = 1;
}

} // namespace ORV

// Record, messages and model loading of the lossy coupled-line device.
#include "cmlib/devices/lytl/lytlLine.h"

#include "cmlib/core/cmContext.h"
#include "cmlib/core/cmReport.h"
#include "cmlib/devices/lytl/lytlSamples.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/util/cmPool.h"

#include <cstring>

namespace ORV {

namespace {

// Records of destroyed instances by line count, for the next instances of their size. They
// belong to the pool of the context they were made in.
LossyLine* gKept[CM_LINE_MAX + 1] = {};
// Context whose pool owns the records in gKept. It is compared by address only: while it differs
// from the current context, takeRecord hands out none of the old records and lytlRelease adds
// none.
const cmContext* gKeptIn = nullptr;

// At least one double is requested, so a count of zero still gives a usable pointer and null keeps
// meaning that memory ran out.
double* poolVector(int n) { return static_cast<double*>(cmPoolGet(size_t(n > 0 ? n : 1) * sizeof(double))); }

// A record of n lines with every array, from the pool; null without memory.
LossyLine* newRecord(cmContext* ctx, int n, const cmLineLayout* ports)
{
    auto* line = static_cast<LossyLine*>(cmPoolGet(sizeof(LossyLine)));
    if (!line)
        return nullptr;
    line->n = n;
    line->ports = ports;
    double*** matrices[] = {&line->Y11, &line->Y12dc, &line->YLeaky, &line->Y, &line->Yi, &line->Y12,
                            &line->Y12i, &line->Yt, &line->V, &line->VInv};
    for (double*** m : matrices)
        if (matPoolAlloc(n, n, &ctx->pool, m) != 0)
            return nullptr;
    double** vectors[] = {&line->delays, &line->rowSum, &line->rowSumI, &line->colSum, &line->colSumI,
                          &line->n1Volt, &line->f1Volt, &line->bakWave, &line->fwdWave, &line->nIBranch,
                          &line->fIBranch, &line->nIsrc, &line->fIsrc};
    for (double** v : vectors)
        if (!(*v = poolVector(n)))
            return nullptr;
    line->work = poolVector(2 * n);
    // One cell more than there are connections: cell 0 is the empty-text cell and the voltages
    // take cells 1 to count.
    line->oldVolt = poolVector(ports->count + 1);
    if (!line->work || !line->oldVolt || cmWaveHistoryInit(&line->history, n, 64, &ctx->pool) != 0)
        return nullptr;
    return line;
}

// Pops the head of the list for n lines, or builds a record when that list is empty. A reused
// record keeps its n, ports and arrays but also the values of its former instance, so lytlCreate
// must reset whatever a new instance reads before writing. n indexes gKept directly and has to be
// a valid line count, which lytlCreate establishes first through cmLineLayoutOf.
LossyLine* takeRecord(cmContext* ctx, int n, const cmLineLayout* ports)
{
    if (gKeptIn != ctx) {
        // The lists are dropped, not freed: their records lie in the pool of the former context,
        // and handing one out here would mix memory of two pools.
        for (LossyLine*& kept : gKept)
            kept = nullptr;
        gKeptIn = ctx;
    }
    if (LossyLine* line = gKept[n]) {
        gKept[n] = line->nextFree;
        line->nextFree = nullptr;
        return line;
    }
    return newRecord(ctx, n, ports);
}

} // namespace

// Codes outside 1000 to 1015 go on to cmMessage, which is how the reports with codes 1 and 2 in
// this device get their text. The format marks fix the argument type each report must pass: a
// string for 1002, an int for 1014 and a double for 1015.
const char* lytlMessage(cmContext* ctx, int code)
{
    const char* text = nullptr;
    switch (code) {
    case 1000: text = ""; break;
    case 1001: text = "delay is very small, treated as a short line."; break;
    case 1002: text = "missing model %s in the given tabular file."; break;
    case 1003: text = "tabular file name is not specified."; break;
    case 1004: text = "tabular file can't be opened or found."; break;
    case 1005: text = "tabular file can't be parsed correctly."; break;
    case 1006: text = "can't find model name in the tabular file."; break;
    case 1007: text = "tabular file frequency can't be parsed correctly."; break;
    case 1008: text = "frequency is not sorted in ascending order."; break;
    case 1009: text = "RLGC matrices syntax error."; break;
    case 1010: text = "can't find model name in the tabular file."; break;
    case 1011: text = "RLGC valud is not valid in the model file."; break;
    case 1012: text = "tabulr file name length exceeds buffer size."; break;
    case 1013: text = "model name length exceeds buffer size."; break;
    case 1014: text = "number of lines %d is invalid."; break;
    case 1015: text = "line length %g is invalid."; break;
    default: return cmMessage(ctx, code);
    }
    return cmMessageText(ctx, text);
}

// The parameters are all checked before a record is taken, so a rejected instance leaves the kept
// records as they were. The order of the checks decides which message appears when several
// parameters are bad.
LossyLine* lytlCreate(int mode, int n, const char* file, const char* model, double lengthCm)
{
    cmContext* ctx = cmGetContext();
    const cmLineLayout* ports = cmLineLayoutOf(n);
    if (!ports) {
        cmReport(ctx, CM_FATAL, 1014, lytlMessage, n);
        return nullptr;
    }
    // The comparisons are negated so that a NaN length fails as well; the accepted range is above
    // 0 up to and including 50000 cm.
    if (!(lengthCm > 0.0) || !(lengthCm <= 50000.0)) {
        cmReport(ctx, CM_FATAL, 1015, lytlMessage, lengthCm);
        return nullptr;
    }
    const size_t modelLength = model ? std::strlen(model) : 0;
    // The limit leaves room for the terminator: a name of 255 characters is copied as 256 bytes,
    // the full size of modelName.
    if (modelLength < 1 || modelLength > size_t(LYTL_MAX_NAME)) {
        cmReport(ctx, CM_FATAL, 1013, lytlMessage, model ? model : "");
        return nullptr;
    }
    const size_t fileLength = file ? std::strlen(file) : 0;
    if (fileLength == 0) {
        cmReport(ctx, CM_FATAL, 1003, lytlMessage);
        return nullptr;
    }
    if (fileLength > size_t(LYTL_MAX_NAME)) {
        cmReport(ctx, CM_FATAL, 1012, lytlMessage, file);
        return nullptr;
    }
    LossyLine* line = takeRecord(ctx, n, ports);
    if (!line) {
        cmReport(ctx, CM_FATAL, 2, lytlMessage, "model name");
        return nullptr;
    }
    // From here on the state is reset by hand, because a record from the kept list still holds the
    // values of its last instance. A field added to the record that must start fresh needs its
    // reset here too.
    line->askText[0] = '\0';
    line->mode = mode;
    line->segments = 1;
    line->length = lengthCm;
    std::memcpy(line->modelName, model, modelLength + 1);
    // Only ASCII letters change, independent of the locale. The file name below keeps its case,
    // since file systems may distinguish it.
    for (char* c = line->modelName; *c; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    std::memcpy(line->fileName, file, fileLength + 1);
    line->modelLoaded = 0;
    line->setupPending = 1;
    line->dcSolved = 0;
    // Without a loaded model the line counts as short, that is, as n series conductances.
    line->shortLine = 1;
    line->leaky = 0;
    line->minDelay = 999999999999999.9;
    line->maxDelay = -999999999999999.9;
    // Marks nIsrc and fIsrc as not computed, so sources left by an earlier instance are not taken
    // for current ones.
    line->evalVersion = -1;
    for (int i = 0; i < n; ++i)
        line->delays[i] = 0.0;
    for (int k = 0; k <= ports->count; ++k)
        line->oldVolt[k] = 0.0;
    cmWaveHistoryClear(&line->history);
    // lytlFindModel releases whatever set it finds here before it stores a new one, so the pointer
    // has to be null from the start.
    line->set = nullptr;
    return line;
}

void lytlRelease(LossyLine* line)
{
    if (!line)
        return;
    lytlSampleSetRelease(&line->set);
    if (gKeptIn != cmGetContext())
        return;  // the record belongs to a pool that is gone
    // The record goes to the head of its list, so the last one released is the first reused.
    // Release a record once only: a second push would link it to itself.
    line->nextFree = gKept[line->n];
    gKept[line->n] = line;
}

int lytlFindModel(LossyLine* line, cmContext* ctx, const lcfModel* list)
{
    const lcfModel* model = lcfFindModel(list, line->modelName, -1);
    if (!model) {
        cmReport(ctx, CM_ERROR, 1002, lytlMessage, line->modelName);
        return 1002;
    }
    if (model->lineCount != line->n) {
        cmReport(ctx, CM_FATAL, 1014, lytlMessage, int(model->lineCount));
        return 1014;
    }
    if (!model->first || model->pointCount < 1) {
        cmReport(ctx, CM_FATAL, 1011, lytlMessage);
        return 1011;
    }
    // The old set goes only after the checks have passed; a failed lookup leaves it in place.
    lytlSampleSetRelease(&line->set);
    // The set is built for the length of one segment, which with the single segment set by
    // lytlCreate is the whole line. A null set returns 2 without a report from here.
    line->set = lytlSampleSetCreate(model, line->length / line->segments);
    return line->set ? 0 : 2;
}

int lytlLoadModel(cmContext* ctx, LossyLine* line)
{
    // This pool serves the reader and is freed before the function returns, so nothing kept in the
    // record may point into the model list.
    cmPool* pool = nullptr;
    if (cmPoolCreate(8, &pool) != 0) {
        cmReport(ctx, CM_FATAL, 2, lytlMessage, "memory pool");
        return 2;
    }
    lcfModel* list = nullptr;
    const int read = lcfReadSource(ctx, line->fileName, line->modelName, &pool, &list);
    int code = 0;
    // Reader codes in this range are also device message codes, so they are reported and returned
    // unchanged.
    if (read >= LCF_CANNOT_OPEN && read <= LCF_INVALID) {
        code = read;
        cmReport(ctx, CM_FATAL, code, lytlMessage);
    } else if (read == LCF_TOO_LARGE) {
        code = 2;
        cmReport(ctx, CM_FATAL, 2, lytlMessage, "line table");
    } else if (read != LCF_OK) {
        code = read == LCF_NO_MEMORY ? 2 : 1;  // memory failures were reported where they arose
        if (read != LCF_NO_MEMORY)
            cmReport(ctx, CM_FATAL, 1, lytlMessage);
    } else {
        code = lytlFindModel(line, ctx, list);
        if (code == 1002)
            cmReport(ctx, CM_FATAL, 1, lytlMessage);
        // The DC set-up needs the sample set that lytlFindModel has just stored, so it runs only
        // after code 0. Its 1011 is reported with the general text of code 1, yet 1011 is what the
        // caller gets.
        if (code == 0 && (code = lytlDcSetup(line, ctx)) == 1011)
            cmReport(ctx, CM_FATAL, 1, lytlMessage);
    }
    cmPoolFree(pool);
    // Waves recorded before this load do not belong to the new table, so the history starts empty
    // whether or not loading succeeded.
    cmWaveHistoryClear(&line->history);
    line->modelLoaded = code == 0;
    return code;
}

} // namespace ORV

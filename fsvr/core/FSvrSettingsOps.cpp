/*
 * Fills a settings record with its defaults and reconciles two records field by field. For most
 * fields the first record wins where its value counts as set, otherwise the second's value is
 * taken, and both end up equal. Three fields travel only from the first record to the second, and
 * mode is combined from both.
 */
#include <cstring>

#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"

namespace ORV {

void fsvrInitSettings(FSvrSettings* s)
{
    if (!s) return;
    // Also leaves every text terminated and every field not assigned below at 0.
    std::memset(s, 0, sizeof *s);
    s->layerMode = 'L';
    fsvrCopyText(s->sweepScale, "log", "sweep scale");
    s->points = -1;
    fsvrCopyText(s->optionNone, "NONE", "option text");
    fsvrCopyText(s->optionOff, "OFF", "option text");
    fsvrCopyText(s->inductPrecond, "SPARSE", "inductance preconditioner");
    s->inductMaxRegrid = 7;
    s->inductResidError = 0.001;
    s->inductRegridThresh = 0.008;
    s->inductRegridFac = 0.12;
}

namespace {

// Set means above zero: a = 5, b = 20 leaves both 5, while a = -1, b = 20 leaves both 20. A
// positive default such as inductMaxRegrid 7 counts as set too.
template <class T>
void mergeValue(T& a, T& b)
{
    if (a > T(0))
        b = a;
    else
        a = b;
}

// Both arrays deduce the same N, so a terminated text always fits its destination uncut.
template <std::size_t N>
void mergeText(char (&a)[N], char (&b)[N])
{
    if (a[0] != '\0')
        fsvrCopyText(b, a, "setting");
    else
        fsvrCopyText(a, b, "setting");
}

// Tests against zero instead of for a positive value, because plain char may be signed and a byte
// above 127 would then compare as negative.
void mergeByte(char& a, char& b)
{
    if (a != '\0')
        b = a;
    else
        a = b;
}

// One-way: a never changes, and b keeps its own value when a is zero or negative.
template <class T>
void moveForward(const T& a, T& b)
{
    if (a > T(0)) b = a;
}

}  // namespace

// Leaves layerMode, outputForm, zeroNegativeR and floatConductorId of both records as they are; a
// new settings field needs its own line here to be merged.
void fsvrMergeSettings(FSvrSettings* a, FSvrSettings* b)
{
    if (!a || !b || a == b) return;
    mergeValue(a->inductMaxRegrid, b->inductMaxRegrid);
    mergeText(a->inductPrecond, b->inductPrecond);
    mergeValue(a->inductRegridFac, b->inductRegridFac);
    mergeValue(a->inductRegridThresh, b->inductRegridThresh);
    mergeValue(a->inductResidError, b->inductResidError);
    mergeValue(a->bottomKind, b->bottomKind);
    mergeValue(a->bottomPosition, b->bottomPosition);
    mergeValue(a->leftKind, b->leftKind);
    mergeValue(a->leftLimit, b->leftLimit);
    mergeValue(a->rightKind, b->rightKind);
    mergeValue(a->rightLimit, b->rightLimit);
    mergeValue(a->topKind, b->topKind);
    mergeValue(a->minAirHeight, b->minAirHeight);
    mergeValue(a->uniformMaterial, b->uniformMaterial);
    mergeValue(a->meshSpare, b->meshSpare);
    mergeValue(a->refineDensity, b->refineDensity);
    mergeByte(a->lastByte, b->lastByte);
    mergeText(a->optionOff, b->optionOff);
    mergeText(a->optionNone, b->optionNone);
    mergeText(a->solver, b->solver);
    mergeValue(a->fStart, b->fStart);
    mergeValue(a->fStop, b->fStop);
    mergeValue(a->points, b->points);
    mergeText(a->sweepScale, b->sweepScale);
    mergeText(a->modelName, b->modelName);
    moveForward(a->spare, b->spare);
    moveForward(a->zeroDcConductance, b->zeroDcConductance);
    moveForward(a->gcTlModel, b->gcTlModel);
    // Either record asking for 1 turns both on; other values collapse to 0, so 2 and 0 give 0.
    a->mode = b->mode = (a->mode == 1 || b->mode == 1) ? 1 : 0;
}

}  // namespace ORV

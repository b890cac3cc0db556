/*
 * Deep-copies, releases and counts conductor records. A record owns its two vertex arrays, so
 * copying and freeing both go through one helper that releases them and nulls the pointers. The
 * count walks the list twice: first for link order and the number of signals, then to check the
 * signal numbers against that number.
 */
#include <cstdlib>
#include <cstring>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/core/FSvrRecordOps.h"

namespace ORV {

namespace {

void freeVertices(FSvrConductor* c)
{
    std::free(c->polyX);
    std::free(c->polyY);
    c->polyX = c->polyY = nullptr;
}

double* copyArray(const double* src, std::size_t n)
{
    auto* out = static_cast<double*>(std::malloc(n * sizeof(double)));
    if (out) std::memcpy(out, src, n * sizeof(double));
    return out;
}

}  // namespace

int32_t fsvrCopyConductor(const FSvrConductor* src, FSvrConductor* dst)
{
    if (!src || !dst) return FSvrCode::CONDCOPY_ERR;
    if (src == dst) return 0;
    // The assignment of the whole record overwrites dst's pointers, so its old arrays are held
    // here and put back afterwards for release; otherwise they would leak.
    double* oldX = dst->polyX;
    double* oldY = dst->polyY;
    // Scalars first; the texts are copied bounded, the vertex arrays below.
    FSvrConductor copy = *src;
    // Nulled so that dst never shares src's arrays, which would then be freed twice.
    copy.polyX = copy.polyY = nullptr;
    fsvrCopyText(copy.shape, src->shape, "conductor shape");
    fsvrCopyText(copy.layer, src->layer, "conductor layer name");
    *dst = copy;
    dst->polyX = oldX;
    dst->polyY = oldY;
    freeVertices(dst);
    if (std::strncmp(src->shape, "POLY", 4) != 0) return 0;
    if (src->polyCount <= 0 || !src->polyX || !src->polyY) {
        dst->polyCount = 0;
        return 0;
    }
    const auto n = static_cast<std::size_t>(src->polyCount);
    dst->polyX = copyArray(src->polyX, n);
    dst->polyY = copyArray(src->polyY, n);
    if (!dst->polyX || !dst->polyY) {
        // One of the two allocations may have succeeded; both are released so that dst never holds
        // a single coordinate array.
        freeVertices(dst);
        dst->polyCount = 0;
        return FSvrCode::MEMORY;
    }
    return 0;
}

void fsvrFreeConductor(FSvrConductor* conductor)
{
    if (!conductor) return;
    freeVertices(conductor);
    std::free(conductor);
}

void fsvrFreeConductorList(FSvrCondLink* head)
{
    while (head) {
        // Read before the link is freed.
        FSvrCondLink* next = head->next;
        fsvrFreeConductor(head->cond);
        std::free(head);
        head = next;
    }
}

int32_t fsvrLineCount(const FSvrData* root, int32_t* n)
{
    if (n) *n = 0;
    if (!root || !root->conductors || !root->conductors->cond) return FSvrCode::EMPTY_COND;
    int32_t links = 0;
    int32_t signals = 0;
    for (const FSvrCondLink* l = root->conductors; l && l->cond; l = l->next) {
        if (l->cond->index != links) return FSvrCode::CONDIDX_SKIP;
        ++links;
        if (l->cond->signal > 0) ++signals;
    }
    if (signals == 0) return FSvrCode::EMPTY_COND;
    // Each of 1..signals exactly once, no other non-zero number.
    auto* seen = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(signals) + 1, 1));
    if (!seen) return FSvrCode::MEMORY;
    int32_t code = 0;
    for (const FSvrCondLink* l = root->conductors; l && l->cond; l = l->next) {
        const int32_t s = l->cond->signal;
        if (s == 0) continue;
        // As many distinct numbers as signals, all within range, leave no gap. Signals 1 and 3
        // give a count of 2, so 3 is refused; 1 and 1 fail on the flag. Negative numbers were not
        // counted above but are refused here.
        if (s < 0 || s > signals || seen[s]) {
            code = FSvrCode::CONDIDX_SKIP;
            break;
        }
        seen[s] = 1;
    }
    std::free(seen);
    if (code == 0 && n) *n = signals;
    return code;
}

}  // namespace ORV

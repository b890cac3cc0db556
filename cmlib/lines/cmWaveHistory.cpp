/*
 * Stores wave vectors by time in a ring and interpolates delayed values from them. Entries carry
 * rising sequence numbers, and the slot is the number modulo the capacity, so pruning just
 * advances first and pushing advances last. A push into a full ring first moves all entries to
 * arrays of twice the size and renumbers them from 0. The cursors hold sequence numbers too;
 * cmWaveHistoryAt starts its search from them and brings them back into range if entries have
 * gone.
 */
#include "cmlib/lines/cmWaveHistory.h"

#include "cmlib/util/cmPool.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ORV {

namespace {

inline long long slotOf(const cmWaveHistory* h, long long seq) { return seq % h->capacity; }

int allocArrays(cmPool** pool, int n, int capacity, double** time, double** near, double** far)
{
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    const size_t cells = size_t(capacity) * size_t(n > 0 ? n : 1);
    // The results are assigned after all three requests have succeeded, so a failure leaves the
    // caller's pointers as they were.
    if (cmPoolAlloc(size_t(capacity) * sizeof(double), pool, &a) != 0 ||
        cmPoolAlloc(cells * sizeof(double), pool, &b) != 0 ||
        cmPoolAlloc(cells * sizeof(double), pool, &c) != 0)
        return 1;
    *time = static_cast<double*>(a);
    *near = static_cast<double*>(b);
    *far = static_cast<double*>(c);
    return 0;
}

// Twice the room, entries moved in order so that the oldest has slot 0 again.
int grow(cmWaveHistory* h)
{
    // Keeps the doubled capacity at 2^29 or less, within the range of int.
    if (h->capacity > (1 << 28))
        return 1;
    const int capacity = h->capacity * 2;
    double *time = nullptr, *near = nullptr, *far = nullptr;
    if (allocArrays(h->pool, h->n, capacity, &time, &near, &far) != 0)
        return 1;
    const int count = cmWaveHistoryCount(h);
    const size_t row = size_t(h->n) * sizeof(double);
    for (int k = 0; k < count; ++k) {
        // Slots are taken with the old capacity: with capacity 4 and first = 6, slots 2, 3, 0, 1
        // move to 0, 1, 2, 3.
        const long long s = slotOf(h, h->first + k);
        time[k] = h->time[s];
        std::memcpy(near + size_t(k) * h->n, h->near + size_t(s) * h->n, row);
        std::memcpy(far + size_t(k) * h->n, h->far + size_t(s) * h->n, row);
    }
    // Cursors and last are rebased while first still has its old value. A cursor left behind by
    // pruning turns negative here, and the next lookup clamps it.
    for (int i = 0; i < h->n; ++i)
        h->cursor[i] -= h->first;
    h->last -= h->first;
    h->first = 0;
    h->time = time;
    h->near = near;
    h->far = far;
    h->capacity = capacity;
    return 0;
}

} // namespace

int cmWaveHistoryInit(cmWaveHistory* h, int n, int capacity, cmPool** pool)
{
    std::memset(h, 0, sizeof *h);
    h->n = n;
    h->pool = pool;
    h->capacity = capacity < 2 ? 2 : capacity;
    void* c = nullptr;
    if (cmPoolAlloc(size_t(n > 0 ? n : 1) * sizeof(long long), pool, &c) != 0)
        return 1;
    h->cursor = static_cast<long long*>(c);
    if (allocArrays(pool, n, h->capacity, &h->time, &h->near, &h->far) != 0)
        return 1;
    cmWaveHistoryClear(h);
    return 0;
}

void cmWaveHistoryClear(cmWaveHistory* h)
{
    h->first = 0;
    h->last = -1;
    for (int i = 0; i < h->n; ++i)
        h->cursor[i] = 0;
    // The version counts on instead of restarting, so that a cleared history differs from the one
    // seen before.
    ++h->version;
}

int cmWaveHistoryCount(const cmWaveHistory* h) { return int(h->last - h->first + 1); }

double cmWaveHistoryNewestTime(const cmWaveHistory* h)
{
    if (h->last < h->first)
        return -std::numeric_limits<double>::infinity();
    return h->time[slotOf(h, h->last)];
}

int cmWaveHistoryPush(cmWaveHistory* h, double t, double** near, double** far)
{
    // Without growing, the next sequence number would fall on the oldest entry's slot. Growing
    // moves the vectors, so pointers obtained from earlier calls must be fetched again after a
    // push.
    if (cmWaveHistoryCount(h) == h->capacity && grow(h) != 0)
        return 1;
    ++h->last;
    const long long s = slotOf(h, h->last);
    h->time[s] = t;
    *near = h->near + size_t(s) * h->n;
    *far = h->far + size_t(s) * h->n;
    ++h->version;
    return 0;
}

double cmWaveHistoryTime(const cmWaveHistory* h, int k) { return h->time[slotOf(h, h->first + k)]; }

const double* cmWaveHistoryNear(const cmWaveHistory* h, int k)
{
    return h->near + size_t(slotOf(h, h->first + k)) * h->n;
}

const double* cmWaveHistoryFar(const cmWaveHistory* h, int k)
{
    return h->far + size_t(slotOf(h, h->first + k)) * h->n;
}

void cmWaveHistoryPrune(cmWaveHistory* h, double limit)
{
    const long long before = h->first;
    // Tests the second oldest entry, so the last one below limit survives. Times 1, 3, 4, 6 with
    // limit 5 leave 4 and 6; at least one entry remains in any case.
    while (h->last - h->first >= 1 && h->time[slotOf(h, h->first + 1)] < limit)
        ++h->first;
    if (h->first != before)
        ++h->version;
}

void cmWaveHistoryAt(cmWaveHistory* h, int i, double s, double* near, double* far)
{
    if (h->last < h->first) {
        *near = *far = 0.0;
        return;
    }
    const size_t n = size_t(h->n);
    auto take = [&](long long seq) {
        const size_t at = size_t(slotOf(h, seq)) * n + size_t(i);
        *near = h->near[at];
        *far = h->far[at];
    };
    if (s < 0.0 || h->last == h->first) {
        take(h->first);
        return;
    }
    // Older bracket: among first .. last-1; the cursor moves both ways from where it was.
    long long c = h->cursor[i];
    // Pruning or clearing may have left the cursor outside the entries. The upper bound is last -
    // 1 because the bracket needs a successor; at least two entries exist here.
    if (c < h->first)
        c = h->first;
    if (c > h->last - 1)
        c = h->last - 1;
    // With ascending times at most one of the two loops moves, and a run whose times advance takes
    // few steps from the previous bracket.
    while (c + 1 <= h->last - 1 && h->time[slotOf(h, c + 1)] <= s)
        ++c;
    while (c > h->first && h->time[slotOf(h, c)] > s)
        --c;
    h->cursor[i] = c;
    const double ta = h->time[slotOf(h, c)];
    // Even the oldest entry lies after s, so there is no lower bracket.
    if (ta > s) {
        take(h->first);
        return;
    }
    const double tb = h->time[slotOf(h, c + 1)];
    if (tb == ta) {
        take(c + 1);
        return;
    }
    // For times 0, 1, 3 the value s = 2 gives the bracket 1 to 3 and w = 0.5; s = 4 keeps that
    // bracket and gives w = 1.5, an extrapolation.
    const double w = (s - ta) / (tb - ta);
    const size_t a = size_t(slotOf(h, c)) * n + size_t(i);
    const size_t b = size_t(slotOf(h, c + 1)) * n + size_t(i);
    *near = (1.0 - w) * h->near[a] + w * h->near[b];
    *far = (1.0 - w) * h->far[a] + w * h->far[b];
}

} // namespace ORV

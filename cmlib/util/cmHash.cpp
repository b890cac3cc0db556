/*
 * A hash table from text keys to data pointers, with entries chained in slots. cmHashCreate fixes
 * the number of slots for good, so more items than expected only lengthen the chains. The table
 * owns its copies of the keys, while the data stays the caller's.
 */
#include "cmlib/util/cmHash.h"

#include "cmlib/core/cmReport.h"

#include <cstdlib>
#include <cstring>

namespace ORV {

namespace {

// Must stay in ascending order: cmHashSlotCount takes the first that is large enough.
const int32_t kPrimes[] = {31,   67,   101,  151,  239,  281,  331,  389,  487,  547,
                           593,  647,  757,  821,  859,  937,  1039, 1093, 1151, 1223,
                           1321, 1423, 1453, 1523, 1621, 1697, 1747, 1831, 1877, 1949,
                           2029, 2203, 2267, 2347, 2503, 2579, 2677, 2801, 2861, 2969,
                           3167, 3221, 3323, 3469, 3539, 3623, 3779, 3851, 3931, 4001};

cmHashEntry* findEntry(const cmHashTable* table, const char* key, uint32_t h)
{
    if (!table || !key || table->numSlots <= 0)
        return nullptr;
    // Comparing the stored hash first spares most text comparisons; strcmp settles keys whose
    // hashes are equal.
    for (cmHashEntry* e = table->slots[h % uint32_t(table->numSlots)]; e; e = e->next)
        if (e->hash == h && std::strcmp(e->key, key) == 0)
            return e;
    return nullptr;
}

} // namespace

uint32_t cmHash(const char* text)
{
    uint32_t h = 0;
    if (!text)
        return 0;
    size_t n = std::strlen(text);
    // The last byte is not mixed in: "abc" gives 97 * 31 + 98 = 3105, as does "abd". The signed
    // cast makes the result the same whether plain char is signed or not.
    for (size_t i = 0; i + 1 < n; ++i)
        h = 31u * h + uint32_t(int32_t(static_cast<signed char>(text[i])));
    return h;
}

int32_t cmHashSlotCount(long expected)
{
    if (expected <= 30)
        return 31;
    // For example, 32 expected items get 67 slots, and 5000 get 7500.
    if (expected <= 4001) {
        for (int32_t p : kPrimes)
            if (p >= expected)
                return p;
    }
    return int32_t(1.5 * double(expected));
}

int cmHashCreate(cmHashTable** cell, long expected)
{
    if (!cell)
        return 1;
    *cell = nullptr;
    auto* table = static_cast<cmHashTable*>(std::calloc(1, sizeof(cmHashTable)));
    int32_t n = cmHashSlotCount(expected);
    cmHashEntry** slots = table ? static_cast<cmHashEntry**>(std::calloc(size_t(n), sizeof(cmHashEntry*))) : nullptr;
    if (!table || !slots) {
        std::free(table);
        cmReport(nullptr, CM_FATAL, 2, nullptr, "hash");
        return 1;
    }
    table->numSlots = n;
    table->slots = slots;
    *cell = table;
    return 0;
}

int cmHashInsert(cmHashTable* table, const char* key, void* data)
{
    if (!table || !key)
        return 1;
    uint32_t h = cmHash(key);
    // A key already present gets the new data; its entry and numItems stay as they are.
    if (cmHashEntry* e = findEntry(table, key, h)) {
        e->data = data;
        return 0;
    }
    auto* e = static_cast<cmHashEntry*>(std::calloc(1, sizeof(cmHashEntry)));
    char* copy = e ? strdup(key) : nullptr;
    if (!e || !copy) {
        std::free(e);
        cmReport(nullptr, CM_FATAL, 2, nullptr, "hash");
        return 1;
    }
    e->key = copy;
    e->hash = h;
    e->data = data;
    // A reference to the slot itself, so assigning to head links the new entry in front of the
    // chain.
    cmHashEntry*& head = table->slots[h % uint32_t(table->numSlots)];
    e->next = head;
    head = e;
    ++table->numItems;
    return 0;
}

void* cmHashFind(const cmHashTable* table, const char* key)
{
    cmHashEntry* e = findEntry(table, key, cmHash(key));
    return e ? e->data : nullptr;
}

void cmHashFree(cmHashTable** cell)
{
    if (!cell || !*cell)
        return;
    cmHashTable* table = *cell;
    for (int32_t i = 0; i < table->numSlots; ++i) {
        cmHashEntry* e = table->slots[i];
        while (e) {
            // Read before the entry is freed, as its link is gone afterwards.
            cmHashEntry* next = e->next;
            std::free(e->key);
            std::free(e);
            e = next;
        }
    }
    std::free(table->slots);
    std::free(table);
    *cell = nullptr;
}

} // namespace ORV

// Chained string hash table of the code-model library: data filed by name (the table does not
// own the data). Fixed slot count chosen from the expected entry count; it never grows.
#pragma once

#include <cstdint>

namespace ORV {

struct cmHashEntry {
    char* key;          // private copy
    uint32_t hash;
    cmHashEntry* next;  // next entry of the same slot
    void* data;
};

struct cmHashTable {
    int32_t numSlots;
    int32_t numItems;
    cmHashEntry** slots;
};

// 31 * h + c over every character but the last (c as signed 8-bit, h wraps at 2^32).
uint32_t cmHash(const char* text);
// Slot count for an expected number of entries.
int32_t cmHashSlotCount(long expected);
// 0 on success; on memory failure reports "hash" at severity F and returns non-zero.
int cmHashCreate(cmHashTable** cell, long expected);
// Files data under key, replacing the data of an existing entry. 0 on success.
int cmHashInsert(cmHashTable* table, const char* key, void* data);
void* cmHashFind(const cmHashTable* table, const char* key);
// Frees the table, its entries and key copies (not the data) and clears the cell.
void cmHashFree(cmHashTable** cell);

} // namespace ORV

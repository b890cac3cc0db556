// Hash table, memory pool and sort of the code-model library.

#include "cmlib/util/cmHash.h"
#include "cmlib/util/cmPool.h"
#include "cmlib/util/cmSort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ORV;

TEST(CmHash, HashSkipsTheLastCharacter)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const std::vector<Case> cases = {
        {"", 0u}, {"A", 0u}, {"AB", 65u}, {"AC", 65u}, {"abc", 97u * 31u + 98u},
        // Signed characters: 0xE9 counts as -23.
        {"\xE9x", uint32_t(-23)},
        // Wraps modulo 2^32.
        {"zzzzzzzzzzzzzzzz", [] {
             uint32_t h = 0;
             for (int i = 0; i < 15; ++i)
                 h = 31u * h + 122u;
             return h;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmHash(c.text), c.hash) << c.text;
}

TEST(CmHash, SlotCountFromExpectedEntries)
{
    const std::vector<std::pair<long, int32_t>> cases = {
        {0, 31}, {30, 31}, {31, 31}, {32, 67}, {68, 101}, {3932, 4001}, {4001, 4001}, {4002, 6003}, {10000, 15000}};
    for (const auto& c : cases)
        EXPECT_EQ(cmHashSlotCount(c.first), c.second) << c.first;
}

TEST(CmHash, KeysThatHashAlikeStaySeparate)
{
    cmHashTable* table = nullptr;
    ASSERT_EQ(cmHashCreate(&table, 10), 0);
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(cmHash("AB"), cmHash("AC"));
    ASSERT_EQ(cmHashInsert(table, "AB", &a), 0);
    ASSERT_EQ(cmHashInsert(table, "AC", &b), 0);
    EXPECT_EQ(cmHashFind(table, "AB"), &a);
    EXPECT_EQ(cmHashFind(table, "AC"), &b);
    EXPECT_EQ(cmHashFind(table, "ab"), nullptr);  // case-sensitive
    EXPECT_EQ(cmHashFind(table, "AD"), nullptr);
    // A second insert replaces the data and keeps one entry.
    ASSERT_EQ(cmHashInsert(table, "AB", &c), 0);
    EXPECT_EQ(cmHashFind(table, "AB"), &c);
    EXPECT_EQ(table->numItems, 2);
    // Keys are private copies.
    std::string key = "MODEL1";
    ASSERT_EQ(cmHashInsert(table, key.c_str(), &a), 0);
    key[0] = 'X';
    EXPECT_EQ(cmHashFind(table, "MODEL1"), &a);
    cmHashFree(&table);
    EXPECT_EQ(table, nullptr);
}

TEST(CmPool, BlockChoiceAndRounding)
{
    cmPool* pool = nullptr;
    ASSERT_EQ(cmPoolCreate(50000, &pool), 0);
    cmPool* first = pool;
    void* p = nullptr;

    // 13 bytes use 16.
    ASSERT_EQ(cmPoolAlloc(13, &pool, &p), 0);
    EXPECT_EQ(pool->used, 16u);
    void* q = nullptr;
    ASSERT_EQ(cmPoolAlloc(8, &pool, &q), 0);
    EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), 16);

    // 49,992 bytes no longer fit the first block: a fresh 50,000-byte block serves them.
    ASSERT_EQ(cmPoolAlloc(49992, &pool, &p), 0);
    EXPECT_NE(pool, first);
    EXPECT_EQ(pool->size, 50000u);
    EXPECT_EQ(pool->used, 49992u);

    // A request of the block size gets a block of twice its size.
    ASSERT_EQ(cmPoolAlloc(50000, &pool, &p), 0);
    EXPECT_EQ(pool->size, 100000u);
    // Memory is zeroed and writable over its whole length.
    const char* bytes = static_cast<const char*>(p);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[49999], 0);
    std::memset(p, 0x5a, 50000);
    EXPECT_EQ(cmPoolTotalSize(pool), 200000u);

    // Later allocations start at the current block: space left in older ones is not revisited.
    ASSERT_EQ(cmPoolAlloc(8, &pool, &p), 0);
    EXPECT_EQ(pool->size, 100000u);
    cmPoolFree(pool);
}

TEST(CmSort, SortsInPlace)
{
    struct Case {
        std::vector<int> in;
    };
    const std::vector<Case> cases = {{{}}, {{1}}, {{2, 1}}, {{3, 1, 2, 3, 1}}, {{5, 4, 3, 2, 1, 0}},
                                     {{7, 7, 7}}, {{1, 2, 3, 4}}};
    auto cmp = [](const void* a, const void* b) {
        int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        return x > y ? 1 : (x < y ? -1 : 0);
    };
    for (const Case& c : cases) {
        std::vector<int> v = c.in, expect = c.in;
        std::sort(expect.begin(), expect.end());
        cmSort(v.data(), v.size(), sizeof(int), cmp);
        EXPECT_EQ(v, expect);
    }
    // Texts by a text comparison.
    const char* texts[] = {"b", "a", "c"};
    cmSort(texts, 3, sizeof(const char*), [](const void* a, const void* b) {
        return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
    });
    EXPECT_STREQ(texts[0], "a");
    EXPECT_STREQ(texts[1], "b");
    EXPECT_STREQ(texts[2], "c");
    // A large reversed array does not exhaust the stack.
    std::vector<int> big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = int(big.size() - i);
    cmSort(big.data(), big.size(), sizeof(int), cmp);
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
}

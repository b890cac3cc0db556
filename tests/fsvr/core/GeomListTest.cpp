/*
 * Checks the singly linked geometry list and the release of a static session's result rows.
 * fsvrListAppend creates and links a node, the test then fills in its id, type and data, and
 * fsvrListRemove or fsvrListFree gives it back together with its blocks. The result tests follow
 * the same ownership idea: the rows belong to the session, but the session itself is freed by the
 * test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fsvr/core/GeomList.h"

using namespace ORV;

namespace {

std::vector<int32_t> Ids(const GeomNode* head)
{
    std::vector<int32_t> ids;
    for (; head; head = head->next) ids.push_back(head->id);
    return ids;
}

// Appends a node with the given id and a data block of its type's size.
GeomNode* Add(GeomNode** head, int32_t id, int32_t type = 0)
{
    // The node is already linked when it comes back, so its fields are filled in place.
    GeomNode* n = fsvrListAppend(head);
    n->id = id;
    n->type = type;
    n->data = std::calloc(1, fsvrNodeDataSize(type));
    return n;
}

}  // namespace

TEST(FsvrGeomList, AppendLinksAtTheTail)
{
    GeomNode* head = nullptr;
    GeomNode* first = fsvrListAppend(&head);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(head, first);
    EXPECT_EQ(first->type, 0);
    EXPECT_EQ(first->data, nullptr);
    EXPECT_EQ(first->data2, nullptr);
    EXPECT_EQ(first->next, nullptr);
    // Set after linking, because a new node carries no id of the test's choosing.
    first->id = 1;
    Add(&head, 2);
    Add(&head, 3, 1);
    EXPECT_EQ(Ids(head), (std::vector<int32_t>{1, 2, 3}));
    fsvrListFree(head);
    EXPECT_EQ(fsvrListAppend(nullptr), nullptr);
}

TEST(FsvrGeomList, RemoveTakesTheFirstNodeWithTheId)
{
    struct Case {
        std::vector<int32_t> list;
        int32_t id;
        int32_t result;
        std::vector<int32_t> left;
    };
    // 0 reports a removal and -2 an id that is not in the list, the empty list included. For {4,
    // 7, 4} and id 4 only the leading node goes, which also moves the head and leaves {7, 4}.
    const Case cases[] = {
        {{1, 2, 3}, 1, 0, {2, 3}},
        {{1, 2, 3}, 2, 0, {1, 3}},
        {{1, 2, 3}, 3, 0, {1, 2}},
        {{4, 7, 4}, 4, 0, {7, 4}},
        {{1, 2}, 9, -2, {1, 2}},
        {{}, 1, -2, {}},
    };
    for (const Case& c : cases) {
        GeomNode* head = nullptr;
        for (int32_t id : c.list) {
            GeomNode* n = Add(&head, id);
            n->data2 = std::malloc(8);  // both blocks go with the node
        }
        EXPECT_EQ(fsvrListRemove(&head, c.id), c.result);
        EXPECT_EQ(Ids(head), c.left);
        fsvrListFree(head);
    }
}

TEST(FsvrGeomList, DataSizeByType)
{
    // Types other than 0 and 1 have size 0, negative ones included.
    const std::pair<int32_t, std::size_t> cases[] = {{0, 48}, {1, 24}, {2, 0}, {-1, 0}};
    for (const auto& [type, size] : cases) EXPECT_EQ(fsvrNodeDataSize(type), size) << type;
}

namespace {

// Builds count rows of count zeroed numbers. The caller frees the session with std::free, since
// fsvrFreeResult releases only the rows.
StaticSession* SessionWithRows(int32_t kind, int32_t count)
{
    auto* s = static_cast<StaticSession*>(std::calloc(1, sizeof(StaticSession)));
    s->resultKind = kind;
    s->resultCount = count;
    s->resultRows = static_cast<cxNumber**>(std::calloc(count, sizeof(cxNumber*)));
    for (int32_t i = 0; i < count; ++i)
        s->resultRows[i] = static_cast<cxNumber*>(std::calloc(count, sizeof(cxNumber)));
    return s;
}

}  // namespace

TEST(FsvrFreeResult, ReleasesKnownKindsAndRefusesOthers)
{
    for (int32_t kind : {1, 2}) {
        StaticSession* s = SessionWithRows(kind, 3);
        EXPECT_EQ(fsvrFreeResult(s), 0);
        EXPECT_EQ(s->resultRows, nullptr);
        EXPECT_EQ(s->resultKind, 0);
        EXPECT_EQ(s->status, 0);
        std::free(s);
    }
    // An unrecognised kind is refused, and the rows must then still be there.
    StaticSession* s = SessionWithRows(7, 2);
    EXPECT_EQ(fsvrFreeResult(s), -1);
    EXPECT_EQ(s->status, -1);
    EXPECT_STREQ(s->message, "-I- Not Recognized Result Type");
    ASSERT_NE(s->resultRows, nullptr);
    // Giving the session a known kind lets the same rows be released after all; otherwise they
    // would leak.
    s->resultKind = 2;
    EXPECT_EQ(fsvrFreeResult(s), 0);

    s->resultKind = 5;  // no rows: nothing to do, the kind stays
    EXPECT_EQ(fsvrFreeResult(s), 0);
    EXPECT_EQ(s->resultKind, 5);
    std::free(s);
    EXPECT_EQ(fsvrFreeResult(nullptr), 0);
}

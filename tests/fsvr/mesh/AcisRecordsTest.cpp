// Solid-model records: id-sorted lists, copies, sorts, de-duplication and the top-face searches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/mesh/AcisRecords.h"

using namespace ORV;

namespace {

// Value-initialization zeroes the members not set here, so no stray pointer or number gets into a
// test.
acisNode Node(double x, double y, double z, int32_t id)
{
    acisNode n{};
    n.x = x, n.y = y, n.z = z, n.id = id;
    return n;
}

// A unit box: nodes 0-3 at z = 0, 4-7 at z = 1; twelve edges; six facets (top is facet 5).
struct Box {
    // The array records below hold raw pointers into these vectors. Growing a vector after
    // construction, or copying a Box, would leave them pointing at the wrong storage.
    std::vector<acisNode> nodes;
    std::vector<acisEdge> edges;
    std::vector<std::vector<int32_t>> facetEdges;
    std::vector<acisFacet> facets;
    acisSolid solid{};
    std::vector<int32_t> facetIds{0, 1, 2, 3, 4, 5};
    acisNodeArray nodeArray{};
    acisEdgeArray edgeArray{};
    acisFacetArray facetArray{};

    Box()
    {
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Ids equal positions, 4 * z + i, so corner 2 of the upper ring is node 6.
        for (int z = 0; z < 2; ++z)
            for (int i = 0; i < 4; ++i) nodes.push_back(Node(xy[i][0], xy[i][1], z, 4 * z + i));
        auto edge = [&](int a, int b) {
            acisEdge e{};
            // The id is taken before the push, so it equals the position the edge is about to get.
            e.node1 = a, e.node2 = b, e.id = static_cast<int32_t>(edges.size());
            edges.push_back(e);
            return e.id;
        };
        // The modulo closes the ring: for i = 3 the edge runs from node 3 back to node 0.
        for (int i = 0; i < 4; ++i) edge(i, (i + 1) % 4);          // bottom ring 0-3
        for (int i = 0; i < 4; ++i) edge(4 + i, 4 + (i + 1) % 4);  // top ring 4-7
        for (int i = 0; i < 4; ++i) edge(i, 4 + i);                // uprights 8-11
        // Each list walks around its facet. Facet 1 takes bottom edge 0 (nodes 0-1), upright 9
        // (1-5), top edge 4 (4-5) and upright 8 (0-4).
        facetEdges = {{0, 1, 2, 3}, {0, 9, 4, 8}, {1, 10, 5, 9}, {2, 11, 6, 10}, {3, 8, 7, 11},
                      {4, 5, 6, 7}};
        // Must be a reference: edgeIds keeps a pointer to the stored list, and a loop copy would
        // be gone after each pass.
        for (auto& ids : facetEdges) {
            acisFacet f{};
            f.nEdges = 4;
            f.edgeIds = ids.data();
            f.id = static_cast<int32_t>(facets.size());
            facets.push_back(f);
        }
        solid.nFacets = 6;
        solid.facetIds = facetIds.data();
        nodeArray = {8, nodes.data()};
        edgeArray = {12, edges.data()};
        facetArray = {6, facets.data()};
    }
};

}  // namespace

TEST(AcisRecords, ListsKeepIdsSortedAndUnique)
{
    acisNodeList list;
    acisNodeListInit(&list);
    // Inserted out of order on purpose, so the ascending walk below shows that insertion does the
    // sorting.
    for (int32_t id : {5, 2, 9}) {
        const acisNode n = Node(0, 0, 0, id);
        ASSERT_NE(acisNodeListInsert(&n, &list), nullptr);
    }
    // Its coordinates differ from those of the stored node 5. The id alone decides that it is a
    // repeat, and the refused insert leaves the count at 3.
    const acisNode five = Node(1, 1, 1, 5);
    EXPECT_EQ(acisNodeListInsert(&five, &list), nullptr);
    EXPECT_EQ(list.count, 3);
    std::vector<int32_t> ids;
    for (const acisNode* n = list.first; n; n = n->next) ids.push_back(n->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 5, 9}));
    // The second node in the walk, id 5, so removal from the middle of the chain is what gets
    // exercised.
    acisNodeListRemove(list.first->next, &list);
    EXPECT_EQ(list.count, 2);
    acisNodeListFree(&list);
    EXPECT_EQ(list.first, nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(acisNodeListInsert(nullptr, &list), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Cannot insert a NULL pointer in acisNodeListInsert!\n");
}

TEST(AcisRecords, CopiesOwnTheirArraysAndTexts)
{
    int32_t ids[] = {3, 1};
    char type[] = "DIELECTRIC";
    char empty[] = "";
    acisSolid src{};
    src.nFacets = 2, src.facetIds = ids, src.name = empty, src.type = type, src.id = 7;
    // Has to start zeroed, since a copy releases the arrays the target already holds.
    acisSolid dst{};
    ASSERT_EQ(acisSolidCopy(&src, &dst), 0);
    EXPECT_EQ(dst.name, nullptr);
    // A different address with equal text shows a copy of the characters, not a shared pointer.
    ASSERT_NE(dst.type, type);
    EXPECT_STREQ(dst.type, "DIELECTRIC");
    EXPECT_NE(dst.facetIds, ids);
    EXPECT_EQ(dst.facetIds[1], 1);
    ASSERT_EQ(acisSolidCopy(&src, &dst), 0);  // the earlier copy's arrays are released
    acisSolidRelease(&dst);
    EXPECT_EQ(dst.facetIds, nullptr);
    EXPECT_EQ(dst.nFacets, 0);
}

TEST(AcisRecords, SortsByModeAndRefusesBadModes)
{
    int32_t e4a[] = {1, 2, 3, 4}, e3[] = {1, 2, 3}, e4b[] = {0, 9, 9, 9};
    std::vector<acisFacet> f(3);
    f[0].nEdges = 4, f[0].edgeIds = e4a;
    f[1].nEdges = 3, f[1].edgeIds = e3;
    f[2].nEdges = 4, f[2].edgeIds = e4b;
    acisFacetArray a{3, f.data()};
    // Mode 0 orders by the number of edges. Both range ends are inclusive, so 0 to 2 covers all
    // three facets.
    ASSERT_EQ(acisFacetQuickSort(0, 2, &a, 0), 0);
    EXPECT_EQ(f[0].nEdges, 3);
    EXPECT_EQ(f[1].nEdges, 4);
    EXPECT_EQ(f[2].nEdges, 4);
    // The range starts at 1 to leave out the three-edge facet, because modes from 1 up need equal
    // edge counts. The list beginning with 0 then precedes the one beginning with 1.
    ASSERT_EQ(acisFacetQuickSort(1, 2, &a, 1), 0);
    EXPECT_EQ(f[1].edgeIds, e4b);
    struct Case {
        int32_t first, mode;
        const char* message;
    };
    // Mode 5 exceeds the four edges of facets 1 and 2, a range from 0 mixes three and four edges,
    // and -1 is no mode. The messages are compared letter for letter.
    const Case cases[] = {
        {1, 5, "Error: Mode number exceeds nEdges in acisFacetQuickSort!\n"},
        {0, 1, "Error: Facets to be sorted must have the same nEdges for mode >= 1 in "
               "acisFacetQuickSort!\n"},
        {0, -1, "Error: Wrong mode in acisFacetQucikSort!\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(acisFacetQuickSort(c.first, 2, &a, c.mode), FSvrCode::ERROR);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    testing::internal::CaptureStdout();
    // With a null array, the mode has to be refused before any node is touched.
    EXPECT_EQ(acisNodeQuickSort(0, 0, nullptr, 3), FSvrCode::ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Wrong mode in acisNodeQuickSort!\n");
}

TEST(AcisRecords, SortedEdgesAndNodesLoseTheirRepeats)
{
    std::vector<acisEdge> e(5);
    const int pairs[5][2] = {{2, 1}, {0, 3}, {2, 0}, {0, 3}, {2, 1}};
    for (int i = 0; i < 5; ++i) e[i].node1 = pairs[i][0], e[i].node2 = pairs[i][1];
    acisEdgeArray a{5, e.data()};
    // Orders by node1, then node2: 0-3, 0-3, 2-0, 2-1, 2-1. Sorting brings the repeats next to
    // each other before they are removed.
    ASSERT_EQ(acisEdgeArraySort(&a), 0);
    acisEdgeArray u{0, nullptr};
    ASSERT_EQ(acisEdgeArrayUnique(&a, &u), 0);
    ASSERT_EQ(u.count, 3);
    // Packs a pair into one number, which works because the indices are single digits: 0-3 gives 3
    // and 2-1 gives 21.
    EXPECT_EQ(u.elem[0].node1 * 10 + u.elem[0].node2, 3);
    EXPECT_EQ(u.elem[1].node1 * 10 + u.elem[1].node2, 20);
    EXPECT_EQ(u.elem[2].node1 * 10 + u.elem[2].node2, 21);
    acisEdgeArrayFree(&u);

    // The first two nodes differ by 1e-7 in x and by 5 in z, yet they merge: x is compared with a
    // tolerance and z doesn't separate them.
    std::vector<acisNode> n = {Node(1.0, 2.0, 0.0, 0), Node(1.0000001, 2.0, 5.0, 1), Node(3, 2, 0, 2)};
    acisNodeArray na{3, n.data()}, nu{0, nullptr};
    int32_t map[3];
    ASSERT_EQ(acisNodeArrayUnique(&na, &nu, map), 0);
    EXPECT_EQ(nu.count, 2);
    // The map leads from an input position to a position in the reduced array: input 1 joins entry
    // 0, and input 2 becomes entry 1.
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 1);
    EXPECT_EQ(acisNodeArrayFind(3, 2, 0, &nu), 1);
    // Unlike the merge above, the search does take z into account.
    EXPECT_EQ(acisNodeArrayFind(3, 2, 1, &nu), -1);
    acisNodeArrayFree(&nu);
    const int32_t x[] = {1, 2}, y[] = {1, 2}, z[] = {2, 1};
    EXPECT_EQ(acisIndexArrayEqual(2, x, 2, y), 1);
    // The same values in another order do not count as equal.
    EXPECT_EQ(acisIndexArrayEqual(2, x, 2, z), 0);
}

TEST(AcisRecords, TopFaceOfABox)
{
    Box box;
    // One slot for each of the six facets, so the array can't overflow whatever the search finds.
    int32_t count = 0, top[6];
    ASSERT_EQ(acisSolidFindTopFacets(&count, top, &box.solid, &box.facetArray, &box.edgeArray,
                                     &box.nodeArray),
              0);
    ASSERT_EQ(count, 1);
    // The four side facets also reach z = 1 along one edge, but only facet 5 lies there entirely.
    EXPECT_EQ(top[0], 5);

    int32_t* ids = nullptr;
    ASSERT_EQ(acisSolidFindTopNodes(&count, &ids, &box.solid, &box.facetArray, &box.edgeArray,
                                    &box.nodeArray),
              0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + count), (std::vector<int32_t>{4, 5, 6, 7}));
    // The search allocates the id array and the caller releases it, before ids is reused for the
    // next call.
    acisFree(ids);

    // The top facet is a flat ring: its node positions in walking order.
    ASSERT_EQ(acisFacetFindTopNodes(&count, &ids, &box.facets[5], &box.edgeArray, &box.nodeArray), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + count), (std::vector<int32_t>{4, 5, 6, 7}));
    acisFree(ids);
    // A side facet keeps its two upper nodes, by id.
    ASSERT_EQ(acisFacetFindTopNodes(&count, &ids, &box.facets[1], &box.edgeArray, &box.nodeArray), 0);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + count), (std::vector<int32_t>{4, 5}));
    acisFree(ids);

    // Starting at -1 makes the expected lower end of 0.0 prove that the value was really written.
    double lower = -1, height = -1;
    EXPECT_EQ(acisFacetsFindVerticalEdge(6, box.facetIds.data(), &box.facetArray, &box.edgeArray,
                                         &box.nodeArray, &lower, &height),
              1);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(height, 1.0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(acisSolidFindTopFacets(&count, nullptr, &box.solid, &box.facetArray, &box.edgeArray,
                                     &box.nodeArray),
              FSvrCode::ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: facetIdArray must be allocated before calling acisSolidFindTopFacets!\n");
    // An id outside the arrays is refused, not read.
    box.facetEdges[2][1] = 99;
    testing::internal::CaptureStdout();
    EXPECT_EQ(acisSolidFindTopFacets(&count, top, &box.solid, &box.facetArray, &box.edgeArray,
                                     &box.nodeArray),
              FSvrCode::ERROR);
    // Ends the capture so that stdout is restored. The text itself is not checked.
    testing::internal::GetCapturedStdout();
}

TEST(AcisRecords, PrintFormats)
{
    acisEdge e{};
    e.node1 = 3, e.node2 = 4;
    acisNode n = Node(1.5, 2, -3, 0);
    testing::internal::CaptureStdout();
    // The printed number is the first argument, not the record's id, which is 0 in both records.
    acisEdgePrint(2, &e);
    acisNodePrint(7, &n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Edge 2 [\nNode indices: 3 4\n]\nNode 7 [\nCoordinates: 1.500000 2.000000 -3.000000\n]\n");
}

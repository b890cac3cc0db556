// Boundary-representation records of three-dimensional structures for meshing (solids of
// facets, facets bounded by edges, edges joining nodes), kept in id-sorted lists or plain arrays,
// and the searches that hand a solid's top face to the planar mesh front end. Ids and indices in
// records are array positions. Failures print through fsvrMessage and return a result code (or
// null); nothing ends the process.
#pragma once

#include <cstdint>

namespace ORV {

struct acisSolid {
    int32_t nFacets;
    int32_t* facetIds;  // owned
    char* name;         // owned texts, null when empty
    char* type;
    char* material;
    double MaxElementEdgeLength;
    int32_t id;
    acisSolid* next;
};

struct acisFacet {
    int32_t nEdges;
    int32_t* edgeIds;
    char* name;
    char* type;
    double PortLength;
    double PortRefZ;
    char* material;
    int64_t carried;  // carried along, not read
    int32_t id;
    acisFacet* next;
};

struct acisEdge {
    int32_t node1, node2;
    int64_t carried;
    int32_t id;
    acisEdge* next;
};

struct acisNode {
    double x, y, z;
    double value;  // interpolated at split points by the edge generation
    int32_t id;
    acisNode* next;
};

// Lists are sorted by ascending, unique id; arrays hold consecutive records (their next fields
// are carried along).
struct acisSolidList { int32_t count; acisSolid* first; };
struct acisFacetList { int32_t count; acisFacet* first; };
struct acisEdgeList { int32_t count; acisEdge* first; };
struct acisNodeList { int32_t count; acisNode* first; };
struct acisSolidArray { int32_t count; acisSolid* elem; };
struct acisFacetArray { int32_t count; acisFacet* elem; };
struct acisEdgeArray { int32_t count; acisEdge* elem; };
struct acisNodeArray { int32_t count; acisNode* elem; };

// count 0, first null; 0.
int32_t acisSolidListInit(acisSolidList* list);
int32_t acisFacetListInit(acisFacetList* list);
int32_t acisEdgeListInit(acisEdgeList* list);
int32_t acisNodeListInit(acisNodeList* list);

// Inserts a copy of the record at its id's place and returns it; null (nothing inserted) when the
// id is present, the record is null or memory runs out.
acisSolid* acisSolidListInsert(const acisSolid* record, acisSolidList* list);
acisFacet* acisFacetListInsert(const acisFacet* record, acisFacetList* list);
acisEdge* acisEdgeListInsert(const acisEdge* record, acisEdgeList* list);
acisNode* acisNodeListInsert(const acisNode* record, acisNodeList* list);

// Solid and facet: the target's arrays and texts are freed, then every field is copied with new
// copies of the id array and the texts (an empty text becomes null). Edge and node: plain copy.
// 0 or MEMORY.
int32_t acisSolidCopy(const acisSolid* source, acisSolid* target);
int32_t acisFacetCopy(const acisFacet* source, acisFacet* target);
int32_t acisEdgeCopy(const acisEdge* source, acisEdge* target);
int32_t acisNodeCopy(const acisNode* source, acisNode* target);

// Frees every node with its arrays and texts; the header becomes empty.
void acisSolidListFree(acisSolidList* list);
void acisFacetListFree(acisFacetList* list);
void acisEdgeListFree(acisEdgeList* list);
void acisNodeListFree(acisNodeList* list);

// Frees the arrays and texts of every element, then the element block; the header becomes empty.
void acisSolidArrayFree(acisSolidArray* array);
void acisFacetArrayFree(acisFacetArray* array);
void acisEdgeArrayFree(acisEdgeArray* array);
void acisNodeArrayFree(acisNodeArray* array);

// Frees the record's arrays and texts and zeroes every field.
void acisSolidRelease(acisSolid* record);
void acisFacetRelease(acisFacet* record);

void acisSolidPrint(int32_t number, const acisSolid* record);
void acisFacetPrint(int32_t number, const acisFacet* record);
void acisEdgePrint(int32_t number, const acisEdge* record);
void acisNodePrint(int32_t number, const acisNode* record);

// Sorts elements first..last in place (middle pivot, not stable). Facets: mode 0 by edge count,
// mode k >= 1 by the k-th edge id (the range's first and last facets must have the same edge
// count, at least k). Edges: 0 by first, 1 by second node. Nodes: 0 x, 1 y, 2 z. ERROR with a
// message for a bad mode or range.
int32_t acisFacetQuickSort(int32_t first, int32_t last, acisFacetArray* array, int32_t mode);
int32_t acisEdgeQuickSort(int32_t first, int32_t last, acisEdgeArray* array, int32_t mode);
int32_t acisNodeQuickSort(int32_t first, int32_t last, acisNodeArray* array, int32_t mode);

// Unlinks the given node (by address) and frees it; nothing when it is not in the list.
void acisNodeListRemove(acisNode* node, acisNodeList* list);

// Lexicographic order by first, then second node index.
int32_t acisEdgeArraySort(acisEdgeArray* array);
// target := the sorted source without edges equal to the one before (a new element block).
int32_t acisEdgeArrayUnique(const acisEdgeArray* source, acisEdgeArray* target);
// target := the sorted source without nodes whose x and y are nearlyEqual to the last kept one;
// map (source count entries, or null) gets the target position of every source node.
int32_t acisNodeArrayUnique(const acisNodeArray* source, acisNodeArray* target, int32_t* map);
// Position of the first node with all three coordinates nearlyEqual, or -1.
int32_t acisNodeArrayFind(double x, double y, double z, const acisNodeArray* array);
// 1 when both id arrays have the same count and ids in order.
int32_t acisIndexArrayEqual(int32_t countA, const int32_t* a, int32_t countB, const int32_t* b);

// The horizontal facets of the solid at the greatest height, in the solid's order, into facetIds
// (room for the solid's facet count). ERROR without the output array or for an id outside the
// arrays.
int32_t acisSolidFindTopFacets(int32_t* count, int32_t* facetIds, const acisSolid* solid,
                               const acisFacetArray* facets, const acisEdgeArray* edges,
                               const acisNodeArray* nodes);
// The nodes of the solid's top facets (each once, by id), ids ascending into a new array *nodeIds
// (released with acisFree).
int32_t acisSolidFindTopNodes(int32_t* count, int32_t** nodeIds, const acisSolid* solid,
                              const acisFacetArray* facets, const acisEdgeArray* edges,
                              const acisNodeArray* nodes);
// The facet's nodes at its greatest height. A flat ring (as many nodes as edges) gives the node
// positions in ring order; otherwise the ids ascending. A new array *nodeIds.
int32_t acisFacetFindTopNodes(int32_t* count, int32_t** nodeIds, const acisFacet* facet,
                              const acisEdgeArray* edges, const acisNodeArray* nodes);
// The first edge of the listed facets whose ends lie at different heights: its lower height and
// its height difference. 1 when found (outputs written), else 0.
int32_t acisFacetsFindVerticalEdge(int32_t count, const int32_t* facetIds,
                                   const acisFacetArray* facets, const acisEdgeArray* edges,
                                   const acisNodeArray* nodes, double* lowerZ, double* height);

// An array of 40-byte elements, each starting with an owned block.
struct acisBlock {
    void* block;
    char rest[32];
};
struct acisBlockArray {
    int32_t count;
    acisBlock* elem;
};
void acisBlockArrayFree(acisBlockArray* array);
void acisFree(void* pointer);

}  // namespace ORV

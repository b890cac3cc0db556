/*
 * Stores, copies, sorts and searches solid, facet, edge and node records. Templates do the shared
 * work, and overloads of releaseOwned and deepCopy supply what differs by type, so the public
 * functions are mostly thin wrappers. The searches go from a solid through facet positions to edge
 * positions to node positions, and check those positions before reading heights. Removing
 * duplicates compares neighbours only, so the arrays must be sorted first. Memory comes from
 * malloc and calloc throughout and has to go back through free, which the release functions here
 * do.
 */
#include "fsvr/mesh/AcisRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/mesh/PlanarGeom.h"

namespace ORV {

namespace {

// A null result has two meanings: there was no text to copy, or memory ran out. Only the second
// clears *ok, and nothing here sets it back to true, so one flag can collect the outcome of
// several copies.
char* copyText(const char* s, bool* ok)
{
    if (!s || !*s) return nullptr;
    const std::size_t n = std::strlen(s) + 1;
    char* t = static_cast<char*>(std::malloc(n));
    if (!t) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(t, s, n);
    return t;
}

// Follows the same convention as copyText: null with *ok unchanged means there were no ids to
// copy.
int32_t* copyIds(const int32_t* ids, int32_t count, bool* ok)
{
    if (!ids || count <= 0) return nullptr;
    auto* t = static_cast<int32_t*>(std::malloc(static_cast<std::size_t>(count) * sizeof(int32_t)));
    if (!t) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(t, ids, static_cast<std::size_t>(count) * sizeof(int32_t));
    return t;
}

// Owned parts of solids and facets: an id array and three texts.
template <class T>
void releaseTexts(T* r, int32_t* T::*ids)
{
    // The id array is passed as a pointer to member because solids and facets name it differently.
    // The freed pointers are left in the record, so the caller must overwrite them, clear them or
    // free the record itself.
    std::free(r->*ids);
    std::free(r->name);
    std::free(r->type);
    std::free(r->material);
}
void releaseOwned(acisSolid* r) { releaseTexts(r, &acisSolid::facetIds); }
void releaseOwned(acisFacet* r) { releaseTexts(r, &acisFacet::edgeIds); }
// Edges and nodes own no memory; the empty overloads let the list and array templates treat all
// four record types alike.
void releaseOwned(acisEdge*) {}
void releaseOwned(acisNode*) {}

// Deep copy of src into dst (whose owned parts are released first); false when memory runs out
// (dst then owns nothing).
template <class T>
bool deepCopyTexts(const T* src, T* dst, int32_t* T::*ids, int32_t T::*count)
{
    // Without this test a self-copy would free the very arrays it is about to read.
    if (src == dst) return true;
    // Must come before the assignment below, which overwrites the only pointers to the old parts.
    releaseTexts(dst, ids);
    bool ok = true;
    *dst = *src;
    // After the assignment the four pointers still refer to src's memory. Each is replaced even if
    // an earlier copy failed, so that none of them still points into src when the failure branch
    // frees them.
    dst->*ids = copyIds(src->*ids, src->*count, &ok);
    dst->name = copyText(src->name, &ok);
    dst->type = copyText(src->type, &ok);
    dst->material = copyText(src->material, &ok);
    if (!ok) {
        // Some copies may have succeeded; the failed ones are null, which free ignores.
        releaseTexts(dst, ids);
        dst->*ids = nullptr;
        dst->name = dst->type = dst->material = nullptr;
    }
    return ok;
}
bool deepCopy(const acisSolid* src, acisSolid* dst)
{
    return deepCopyTexts(src, dst, &acisSolid::facetIds, &acisSolid::nFacets);
}
bool deepCopy(const acisFacet* src, acisFacet* dst)
{
    return deepCopyTexts(src, dst, &acisFacet::edgeIds, &acisFacet::nEdges);
}
// A plain assignment is a full copy here. It also takes over src's next pointer, as the solid and
// facet versions do, so code that links the copy has to set next itself.
bool deepCopy(const acisEdge* src, acisEdge* dst)
{
    *dst = *src;
    return true;
}
bool deepCopy(const acisNode* src, acisNode* dst)
{
    *dst = *src;
    return true;
}

// Walks along the links rather than the nodes, so inserting at the head, in the middle or at the
// end is the same step. With ids 2, 5, 9 and a new 7, it stops at the link from 5 to 9 and places
// the new node there. The record's id must be set beforehand, since it decides the place.
template <class T, class List>
T* listInsert(const T* record, List* list, const char* kind)
{
    if (!record || !list) {
        fsvrMessage("Error: Cannot insert a NULL pointer in %sListInsert!\n", kind);
        return nullptr;
    }
    T** at = &list->first;
    while (*at && (*at)->id < record->id) at = &(*at)->next;
    // A duplicate id returns null without a message, unlike the two failures that print one.
    if (*at && (*at)->id == record->id) return nullptr;
    // The memory must be zeroed because deepCopy first frees whatever the target's pointers hold.
    T* node = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!node || !deepCopy(record, node)) {
        // A failed deepCopy leaves the node owning nothing, so freeing the node alone is enough.
        std::free(node);
        fsvrMessage("Error: Cannot allocate memory in %sListInsert!\n", kind);
        return nullptr;
    }
    // Replaces the next pointer that deepCopy took over from the caller's record.
    node->next = *at;
    *at = node;
    ++list->count;
    return node;
}

// T has to be named by the caller, as it cannot be deduced from the list type. The header itself
// is not freed and can be filled again.
template <class T, class List>
void listFree(List* list)
{
    if (!list) return;
    for (T* n = list->first; n;) {
        // Read before the node is freed, since the link lives inside it.
        T* next = n->next;
        releaseOwned(n);
        std::free(n);
        n = next;
    }
    list->first = nullptr;
    list->count = 0;
}

// Suits only arrays whose elem came from malloc as one block; the next links of the elements are
// not followed.
template <class Array>
void arrayFree(Array* array)
{
    if (!array) return;
    for (int32_t i = 0; array->elem && i < array->count; ++i) releaseOwned(&array->elem[i]);
    std::free(array->elem);
    array->elem = nullptr;
    array->count = 0;
}

// The target must be initialised, at least to zeros, because a solid or facet copy frees its old
// pointers first. After a MEMORY result the target's counts hold the source's values while its
// pointers are null.
template <class T>
int32_t copyRecord(const T* source, T* target, const char* kind)
{
    if (!source || !target) return FSvrCode::ERROR;
    if (!deepCopy(source, target)) {
        fsvrMessage("Error: Cannot allocate memory in %sCopy!\n", kind);
        return FSvrCode::MEMORY;
    }
    return 0;
}

// Quicksort of elem[first..last] by key (middle element as pivot).
template <class T, class Key>
void quickSort(T* elem, int32_t first, int32_t last, const Key& key)
{
    // Example with keys 3, 1, 2: the pivot is 1, the first swap gives 1, 3, 2, and the loop goes
    // on with the last two, which become 2, 3.
    while (first < last) {
        // The key is saved by value because the swaps may move the pivot element. Integer keys of
        // 32 bits fit a double exactly.
        const double pivot = key(elem[first + (last - first) / 2]);
        int32_t i = first, j = last;
        // Both scans stop at keys equal to the pivot, which keeps them inside the range without
        // bounds tests. Swapping equal keys also makes the two sides move on, so the loop ends.
        while (i <= j) {
            while (key(elem[i]) < pivot) ++i;
            while (key(elem[j]) > pivot) --j;
            // Whole records are exchanged, so owned pointers travel with their record and nothing
            // is copied or freed. The next fields move too.
            if (i <= j) std::swap(elem[i++], elem[j--]);
        }
        // Recurse into the smaller part, loop over the larger.
        if (j - first < last - i) {
            // Taking the smaller part here keeps the recursion depth logarithmic even when the
            // pivots split badly.
            quickSort(elem, first, j, key);
            first = i;
        } else {
            quickSort(elem, i, last, key);
            last = j;
        }
    }
}

// Both bounds are inclusive, so the last usable index is count - 1 and an empty array has no valid
// range.
bool rangeOk(int32_t first, int32_t last, int32_t count)
{
    return first >= 0 && last < count && first <= last;
}

bool inRange(int32_t i, int32_t count) { return i >= 0 && i < count; }

// The facet's edges and their nodes exist in the arrays.
bool facetValid(const acisFacet& f, const acisEdgeArray* edges, const acisNodeArray* nodes)
{
    // A copied record can keep its count while its id array is null, so the count alone does not
    // prove there are ids to read.
    if (f.nEdges > 0 && !f.edgeIds) return false;
    for (int32_t k = 0; k < f.nEdges; ++k) {
        // The edge position has to pass before the edge is read for its node positions.
        if (!inRange(f.edgeIds[k], edges->count)) return false;
        const acisEdge& e = edges->elem[f.edgeIds[k]];
        if (!inRange(e.node1, nodes->count) || !inRange(e.node2, nodes->count)) return false;
    }
    return true;
}

// Returns the code as well as printing, so that callers can report and leave in one statement.
int32_t badIndex(const char* where)
{
    fsvrMessage("Error: Index outside the arrays in %s!\n", where);
    return FSvrCode::ERROR;
}

}  // namespace

// The comma expression empties the header and then yields 0; a null list is accepted and yields 0
// too. A header must be set up like this before its first insert, because the insert follows
// first.
int32_t acisSolidListInit(acisSolidList* list) { return list ? (*list = {0, nullptr}, 0) : 0; }
int32_t acisFacetListInit(acisFacetList* list) { return list ? (*list = {0, nullptr}, 0) : 0; }
int32_t acisEdgeListInit(acisEdgeList* list) { return list ? (*list = {0, nullptr}, 0) : 0; }
int32_t acisNodeListInit(acisNodeList* list) { return list ? (*list = {0, nullptr}, 0) : 0; }

acisSolid* acisSolidListInsert(const acisSolid* r, acisSolidList* l) { return listInsert(r, l, "acisSolid"); }
acisFacet* acisFacetListInsert(const acisFacet* r, acisFacetList* l) { return listInsert(r, l, "acisFacet"); }
acisEdge* acisEdgeListInsert(const acisEdge* r, acisEdgeList* l) { return listInsert(r, l, "acisEdge"); }
acisNode* acisNodeListInsert(const acisNode* r, acisNodeList* l) { return listInsert(r, l, "acisNode"); }

int32_t acisSolidCopy(const acisSolid* s, acisSolid* t) { return copyRecord(s, t, "acisSolid"); }
int32_t acisFacetCopy(const acisFacet* s, acisFacet* t) { return copyRecord(s, t, "acisFacet"); }
int32_t acisEdgeCopy(const acisEdge* s, acisEdge* t) { return copyRecord(s, t, "acisEdge"); }
int32_t acisNodeCopy(const acisNode* s, acisNode* t) { return copyRecord(s, t, "acisNode"); }

void acisSolidListFree(acisSolidList* l) { listFree<acisSolid>(l); }
void acisFacetListFree(acisFacetList* l) { listFree<acisFacet>(l); }
void acisEdgeListFree(acisEdgeList* l) { listFree<acisEdge>(l); }
void acisNodeListFree(acisNodeList* l) { listFree<acisNode>(l); }

void acisSolidArrayFree(acisSolidArray* a) { arrayFree(a); }
void acisFacetArrayFree(acisFacetArray* a) { arrayFree(a); }
void acisEdgeArrayFree(acisEdgeArray* a) { arrayFree(a); }
void acisNodeArrayFree(acisNodeArray* a) { arrayFree(a); }

// Zeroing the record after freeing its parts makes a second release harmless and leaves it ready
// as a copy target. The record's own memory and its list links are not handled, so a record still
// linked in a list must not be passed.
void acisSolidRelease(acisSolid* r)
{
    if (!r) return;
    releaseOwned(r);
    *r = acisSolid{};
}

void acisFacetRelease(acisFacet* r)
{
    if (!r) return;
    releaseOwned(r);
    *r = acisFacet{};
}

void acisSolidPrint(int32_t number, const acisSolid* r)
{
    if (!r) return;
    fsvrMessage("Solid %d [", static_cast<int>(number));
    fsvrMessage("nFacets = %d\n", static_cast<int>(r->nFacets));
    fsvrMessage("Facet indices:");
    // The null test covers a record whose count is set but whose ids are missing.
    for (int32_t i = 0; r->facetIds && i < r->nFacets; ++i)
        fsvrMessage(" %d", static_cast<int>(r->facetIds[i]));
    fsvrMessage("\n");
    fsvrMessage(" Name = %s, Type = %s, Material = %s, MaxElementEdgeLength = %f\n",
                r->name ? r->name : "(null)", r->type ? r->type : "(null)",
                r->material ? r->material : "(null)", r->MaxElementEdgeLength);
    fsvrMessage("]\n");
}

void acisFacetPrint(int32_t number, const acisFacet* r)
{
    if (!r) return;
    fsvrMessage("Facet %d [\n", static_cast<int>(number));
    fsvrMessage("Name = %s, Type = %s, PortLength = %f, PortRefZ = %f\n",
                r->name ? r->name : "(null)", r->type ? r->type : "(null)", r->PortLength,
                r->PortRefZ);
    // An absent material is left out here, whereas a missing name or type prints as (null).
    if (r->material) fsvrMessage("Material = %s\n", r->material);
    fsvrMessage("Edge indices:");
    for (int32_t i = 0; r->edgeIds && i < r->nEdges; ++i)
        fsvrMessage(" %d", static_cast<int>(r->edgeIds[i]));
    fsvrMessage("\n]\n");
}

void acisEdgePrint(int32_t number, const acisEdge* r)
{
    if (!r) return;
    fsvrMessage("Edge %d [\n", static_cast<int>(number));
    fsvrMessage("Node indices: %d %d\n", static_cast<int>(r->node1), static_cast<int>(r->node2));
    fsvrMessage("]\n");
}

void acisNodePrint(int32_t number, const acisNode* r)
{
    if (!r) return;
    fsvrMessage("Node %d [\n", static_cast<int>(number));
    fsvrMessage("Coordinates: %f %f %f\n", r->x, r->y, r->z);
    fsvrMessage("]\n");
}

// Mode 0 groups facets by edge count; a higher mode then orders one such group by a chosen edge
// id. Mode 2, for instance, compares edgeIds[1].
int32_t acisFacetQuickSort(int32_t first, int32_t last, acisFacetArray* array, int32_t mode)
{
    // A range with first >= last that fails the check counts as nothing to sort and gives 0. A
    // null array, or a longer range reaching outside the array, gives ERROR.
    if (!array || !rangeOk(first, last, array->count)) return array && first >= last ? 0 : FSvrCode::ERROR;
    acisFacet* e = array->elem;
    if (mode < 0) {
        fsvrMessage("Error: Wrong mode in acisFacetQucikSort!\n");
        return FSvrCode::ERROR;
    }
    if (mode == 0) {
        quickSort(e, first, last, [](const acisFacet& f) { return double(f.nEdges); });
        return 0;
    }
    // Comparing the two ends is enough when the range is already sorted by edge count, since equal
    // ends then mean equal counts in between.
    if (e[first].nEdges != e[last].nEdges) {
        fsvrMessage("Error: Facets to be sorted must have the same nEdges ");
        fsvrMessage("for mode >= 1 in acisFacetQuickSort!\n");
        return FSvrCode::ERROR;
    }
    // Checks every facet before anything moves, so the key below can read edgeIds[mode - 1]
    // without a test and a refused call leaves the order unchanged.
    for (int32_t i = first; i <= last; ++i) {
        if (mode > e[i].nEdges || !e[i].edgeIds) {
            fsvrMessage("Error: Mode number exceeds nEdges in acisFacetQuickSort!\n");
            return FSvrCode::ERROR;
        }
    }
    quickSort(e, first, last, [mode](const acisFacet& f) { return double(f.edgeIds[mode - 1]); });
    return 0;
}

int32_t acisEdgeQuickSort(int32_t first, int32_t last, acisEdgeArray* array, int32_t mode)
{
    // The mode is checked before the range here, so a wrong mode is an error even for an empty
    // range; the facet sort does it the other way round.
    if (mode != 0 && mode != 1) {
        fsvrMessage("Error: Wrong mode in acisEdgeQuickSort!\n");
        return FSvrCode::ERROR;
    }
    if (!array || !rangeOk(first, last, array->count)) return array && first >= last ? 0 : FSvrCode::ERROR;
    quickSort(array->elem, first, last,
              [mode](const acisEdge& e) { return double(mode == 0 ? e.node1 : e.node2); });
    return 0;
}

int32_t acisNodeQuickSort(int32_t first, int32_t last, acisNodeArray* array, int32_t mode)
{
    if (mode < 0 || mode > 2) {
        fsvrMessage("Error: Wrong mode in acisNodeQuickSort!\n");
        return FSvrCode::ERROR;
    }
    if (!array || !rangeOk(first, last, array->count)) return array && first >= last ? 0 : FSvrCode::ERROR;
    // The key is one raw coordinate compared exactly, with no tolerance, and ties end up in no
    // particular order.
    quickSort(array->elem, first, last,
              [mode](const acisNode& n) { return mode == 0 ? n.x : mode == 1 ? n.y : n.z; });
    return 0;
}

// The search compares addresses, not ids, so a copy of a listed node does not match. The node
// pointer is dangling after a successful removal.
void acisNodeListRemove(acisNode* node, acisNodeList* list)
{
    if (!node || !list) return;
    for (acisNode** at = &list->first; *at; at = &(*at)->next) {
        if (*at == node) {
            *at = node->next;
            // A node owns no further memory, so a plain free releases it completely.
            std::free(node);
            --list->count;
            return;
        }
    }
}

// Sorts by first node, then sorts each run with the same first node by its second. For (2,5),
// (1,3), (2,1) the first pass puts (1,3) in front, and the run at positions 1 to 2 then becomes
// (2,1), (2,5). The second sort is confined to the run because quickSort is not stable and would
// lose the first order.
int32_t acisEdgeArraySort(acisEdgeArray* array)
{
    if (!array || array->count < 2) return 0;
    int32_t code = acisEdgeQuickSort(0, array->count - 1, array, 0);
    for (int32_t start = 0; code == 0 && start < array->count;) {
        int32_t end = start;
        while (end + 1 < array->count && array->elem[end + 1].node1 == array->elem[start].node1)
            ++end;
        // A run of one edge is already in order.
        if (end > start) code = acisEdgeQuickSort(start, end, array, 1);
        start = end + 1;
    }
    return code;
}

namespace {

// target := source without the elements that repeat the last one kept; map[i] (when given) the
// target position of source element i.
template <class Array, class Same>
int32_t uniqueCopy(const Array* source, Array* target, int32_t* map, const Same& same,
                   const char* where)
{
    using T = std::remove_pointer_t<decltype(source->elem)>;
    // The target's old elem is replaced without being freed, so the target must not hold a block
    // that is still needed. Records are copied plainly, which suits only types without owned
    // memory, such as the edges and nodes passed here.
    if (!source || !target) return FSvrCode::ERROR;
    const int32_t n = source->count;
    // At least one element is requested, because malloc may return null for size 0 and an empty
    // source would then look like a failure.
    auto* e = static_cast<T*>(std::malloc(static_cast<std::size_t>(std::max(1, n)) * sizeof(T)));
    if (!e) {
        fsvrMessage("Error: Cannot allocate memory in %s!\n", where);
        return FSvrCode::MEMORY;
    }
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const T& s = source->elem[i];
        // Compares with the last element kept, not with the previous source element. Under a
        // tolerance, a slowly drifting run therefore starts a new element once it has moved too
        // far from the kept one.
        if (!(m > 0 && same(e[m - 1], s))) e[m++] = s;
        // For a source A, A, B, C, C the map becomes 0, 0, 1, 2, 2 and the count 3.
        if (map) map[i] = m - 1;
    }
    target->elem = e;
    target->count = m;
    return 0;
}

}  // namespace

// An edge and its reverse, such as (1,2) and (2,1), count as different, since the node order is
// compared as stored.
int32_t acisEdgeArrayUnique(const acisEdgeArray* source, acisEdgeArray* target)
{
    return uniqueCopy(source, target, nullptr,
                      [](const acisEdge& a, const acisEdge& b) {
                          return a.node1 == b.node1 && a.node2 == b.node2;
                      },
                      "acisEdgeArrayUnique");
}

// Height is ignored: of neighbouring nodes with the same x and y the first one stays, with its z,
// value and id. The map lets a caller translate old node positions, for example those held in
// edges, to the new array.
int32_t acisNodeArrayUnique(const acisNodeArray* source, acisNodeArray* target, int32_t* map)
{
    return uniqueCopy(source, target, map,
                      [](const acisNode& a, const acisNode& b) {
                          return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y);
                      },
                      "acisNodeArrayUnique");
}

// A linear scan that needs no sorting; the result is an array position, not the node's id.
int32_t acisNodeArrayFind(double x, double y, double z, const acisNodeArray* array)
{
    if (!array) return -1;
    for (int32_t i = 0; i < array->count; ++i) {
        const acisNode& n = array->elem[i];
        if (nearlyEqual(n.x, x) && nearlyEqual(n.y, y) && nearlyEqual(n.z, z)) return i;
    }
    return -1;
}

// Two empty arrays are equal even if their pointers are null; with a positive count a null array
// makes the result 0.
int32_t acisIndexArrayEqual(int32_t countA, const int32_t* a, int32_t countB, const int32_t* b)
{
    if (countA != countB) return 0;
    for (int32_t i = 0; i < countA; ++i)
        if (!a || !b || a[i] != b[i]) return 0;
    return 1;
}

// Works in two passes: the first marks the flat facets and finds the greatest height among them,
// the second collects those at that height. For a box from z = 0 to z = 5 the bottom and the lid
// are marked, top becomes 5 and only the lid is returned. A solid without flat facets gives count
// 0 and result 0. After an error the outputs are untouched.
int32_t acisSolidFindTopFacets(int32_t* count, int32_t* facetIds, const acisSolid* solid,
                               const acisFacetArray* facets, const acisEdgeArray* edges,
                               const acisNodeArray* nodes)
{
    if (!facetIds) {
        fsvrMessage("Error: facetIdArray must be allocated before calling ");
        fsvrMessage("acisSolidFindTopFacets!\n");
        return FSvrCode::ERROR;
    }
    if (!count || !solid || !facets || !edges || !nodes) return FSvrCode::ERROR;
    if (solid->nFacets > 0 && !solid->facetIds) return badIndex("acisSolidFindTopFacets");
    std::vector<char> horizontal(static_cast<std::size_t>(std::max(0, solid->nFacets)), 0);
    // A very low start, so that the first flat facet sets the height.
    double top = -3.4028234663852886e38;
    for (int32_t k = 0; k < solid->nFacets; ++k) {
        const int32_t id = solid->facetIds[k];
        if (!inRange(id, facets->count) || !facetValid(facets->elem[id], edges, nodes))
            return badIndex("acisSolidFindTopFacets");
        const acisFacet& f = facets->elem[id];
        // A facet without edges does not count as flat, which also guarantees that edgeIds[0]
        // exists wherever a height is read.
        bool flat = f.nEdges > 0;
        for (int32_t e = 0; flat && e < f.nEdges; ++e) {
            const acisEdge& ed = edges->elem[f.edgeIds[e]];
            // Compares the two ends of each edge only; because the edges join up into a ring,
            // level edges mean a level facet.
            flat = nearlyEqual(nodes->elem[ed.node1].z, nodes->elem[ed.node2].z);
        }
        if (!flat) continue;
        horizontal[k] = 1;
        // In a flat facet one node stands for the height of all, so the first edge's first node is
        // used.
        top = std::max(top, nodes->elem[edges->elem[f.edgeIds[0]].node1].z);
    }
    *count = 0;
    // The first pass has checked all positions, so they are used here without further tests.
    for (int32_t k = 0; k < solid->nFacets; ++k) {
        if (!horizontal[k]) continue;
        const acisFacet& f = facets->elem[solid->facetIds[k]];
        if (nearlyEqual(nodes->elem[edges->elem[f.edgeIds[0]].node1].z, top))
            facetIds[(*count)++] = solid->facetIds[k];
    }
    return 0;
}

// Gets the top facets first, then gathers their nodes in a temporary list whose insert keeps the
// ids ascending. The result holds node ids, whereas the edges refer to nodes by position. Null
// facets, edges or nodes are caught by acisSolidFindTopFacets, whose code is passed on.
int32_t acisSolidFindTopNodes(int32_t* count, int32_t** nodeIds, const acisSolid* solid,
                              const acisFacetArray* facets, const acisEdgeArray* edges,
                              const acisNodeArray* nodes)
{
    if (!count || !nodeIds || !solid) return FSvrCode::ERROR;
    // Sized for the case that all facets of the solid lie at the top.
    auto* top = static_cast<int32_t*>(
        std::malloc(static_cast<std::size_t>(std::max(1, solid->nFacets)) * sizeof(int32_t)));
    if (!top) {
        fsvrMessage("Error: Cannot allocate memory in acisSolidFindTopNodes!\n");
        return FSvrCode::MEMORY;
    }
    int32_t nTop = 0;
    int32_t code = acisSolidFindTopFacets(&nTop, top, solid, facets, edges, nodes);
    acisNodeList list{0, nullptr};
    for (int32_t k = 0; code == 0 && k < nTop; ++k) {
        const acisFacet& f = facets->elem[top[k]];
        for (int32_t e = 0; e < f.nEdges; ++e) {
            const acisEdge& ed = edges->elem[f.edgeIds[e]];
            for (int32_t node : {ed.node1, ed.node2}) {
                const acisNode& n = nodes->elem[node];
                // Neighbouring edges share nodes, so repeats are normal. They are looked up first
                // because the insert returns null both for a present id and for lack of memory,
                // and only the second may become an error.
                bool present = false;
                for (const acisNode* p = list.first; p; p = p->next) present = present || p->id == n.id;
                if (!present && !acisNodeListInsert(&n, &list)) code = FSvrCode::MEMORY;
            }
        }
    }
    std::free(top);
    if (code == 0) {
        *nodeIds = static_cast<int32_t*>(
            std::malloc(static_cast<std::size_t>(std::max(1, list.count)) * sizeof(int32_t)));
        if (!*nodeIds) {
            code = FSvrCode::MEMORY;
        } else {
            int32_t i = 0;
            for (const acisNode* p = list.first; p; p = p->next) (*nodeIds)[i++] = p->id;
            *count = list.count;
        }
    }
    // Reached on success and on failure alike, so the temporary list does not leak.
    acisNodeListFree(&list);
    return code;
}

// A facet lying flat has all its nodes at the greatest height, as many as it has edges, and is
// walked as a ring; an upright one keeps only its upper nodes. An upright square with two nodes at
// the top takes the second path and returns two ids. The two paths differ in what they return,
// positions or ids, so callers must know which case they have.
int32_t acisFacetFindTopNodes(int32_t* count, int32_t** nodeIds, const acisFacet* facet,
                              const acisEdgeArray* edges, const acisNodeArray* nodes)
{
    if (!count || !nodeIds || !facet || !edges || !nodes) return FSvrCode::ERROR;
    if (!facetValid(*facet, edges, nodes)) return badIndex("acisFacetFindTopNodes");
    // Node positions of the facet, each once (by id), and the greatest height.
    std::vector<int32_t> pos;
    double zmax = -3.4028234663852886e38;
    for (int32_t e = 0; e < facet->nEdges; ++e) {
        const acisEdge& ed = edges->elem[facet->edgeIds[e]];
        for (int32_t node : {ed.node1, ed.node2}) {
            const bool seen = std::any_of(pos.begin(), pos.end(), [&](int32_t p) {
                return nodes->elem[p].id == nodes->elem[node].id;
            });
            if (!seen) pos.push_back(node);
            zmax = std::max(zmax, nodes->elem[node].z);
        }
    }
    // Has to wait until the loop has seen every node, because zmax is only final then.
    pos.erase(std::remove_if(pos.begin(), pos.end(),
                             [&](int32_t p) { return !nearlyEqual(nodes->elem[p].z, zmax); }),
              pos.end());
    std::vector<int32_t> out;
    if (static_cast<int32_t>(pos.size()) == facet->nEdges && facet->nEdges > 0) {
        // A flat ring: walk the edges from the first one's first node.
        int32_t prev = 0;
        // near is the node just recorded and far the one the walk goes to next. With edges (0,1),
        // (1,2), (2,3), (3,0) the output grows as 0, 1, 2, 3.
        int32_t near = edges->elem[facet->edgeIds[0]].node1;
        int32_t far = edges->elem[facet->edgeIds[0]].node2;
        out.push_back(near);
        while (static_cast<int32_t>(out.size()) < facet->nEdges) {
            int32_t next = -1;
            for (int32_t e = 0; e < facet->nEdges && next < 0; ++e) {
                // The edge just walked also touches far and would lead the walk straight back.
                if (e == prev) continue;
                const acisEdge& ed = edges->elem[facet->edgeIds[e]];
                if (ed.node1 == far || ed.node2 == far) next = e;
            }
            // The edges do not form a connected ring; the outputs have not been written yet.
            if (next < 0) {
                fsvrMessage("Error: Cannot find connected edges in \n");
                fsvrMessage("acisFacetFindTopNodes!\n");
                return FSvrCode::ERROR;
            }
            const acisEdge& ed = edges->elem[facet->edgeIds[next]];
            near = far;
            // Edges may be stored in either direction, so the new far end is whichever node is not
            // the shared one.
            far = ed.node1 == near ? ed.node2 : ed.node1;
            out.push_back(near);
            prev = next;
        }
    } else {
        for (int32_t p : pos) out.push_back(nodes->elem[p].id);
        std::sort(out.begin(), out.end());
    }
    *nodeIds = static_cast<int32_t*>(std::malloc(std::max<std::size_t>(1, out.size()) * sizeof(int32_t)));
    // In this case *nodeIds is null and *count keeps its old value; otherwise the caller owns the
    // array and frees it with acisFree.
    if (!*nodeIds) return FSvrCode::MEMORY;
    std::copy(out.begin(), out.end(), *nodeIds);
    *count = static_cast<int32_t>(out.size());
    return 0;
}

// Slanted edges count as well as vertical ones, since only the heights of the ends are compared.
// Ends at 1.5 and 4 give a lower height of 1.5 and a height of 2.5.
int32_t acisFacetsFindVerticalEdge(int32_t count, const int32_t* facetIds,
                                   const acisFacetArray* facets, const acisEdgeArray* edges,
                                   const acisNodeArray* nodes, double* lowerZ, double* height)
{
    if (!facetIds || !facets || !edges || !nodes) return 0;
    for (int32_t k = 0; k < count; ++k) {
        // Unusable facets are passed over in silence, unlike in the top-facet search, where one
        // bad position ends the call with an error.
        if (!inRange(facetIds[k], facets->count)) continue;
        const acisFacet& f = facets->elem[facetIds[k]];
        if (!facetValid(f, edges, nodes)) continue;
        for (int32_t e = 0; e < f.nEdges; ++e) {
            const acisEdge& ed = edges->elem[f.edgeIds[e]];
            const double z1 = nodes->elem[ed.node1].z, z2 = nodes->elem[ed.node2].z;
            if (nearlyEqual(z1, z2)) continue;
            // Either output may be null when the caller does not need it.
            if (lowerZ) *lowerZ = std::min(z1, z2);
            if (height) *height = std::fabs(z1 - z2);
            return 1;
        }
    }
    return 0;
}

void acisBlockArrayFree(acisBlockArray* array)
{
    if (!array) return;
    // Only the leading block of each element is freed; the remaining bytes are not interpreted.
    for (int32_t i = 0; array->elem && i < array->count; ++i) std::free(array->elem[i].block);
    std::free(array->elem);
    array->elem = nullptr;
    array->count = 0;
}

// Releases the arrays returned through nodeIds with the same allocator that made them, which
// matters when the caller is linked to a different C runtime.
void acisFree(void* pointer) { std::free(pointer); }

}  // namespace ORV

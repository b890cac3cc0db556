/*
 * Orders a graph's nodes component by component to narrow its matrix's skyline, and measures that
 * skyline. fsvrRcmOrder takes the first node not yet numbered, findRoot moves from it to a far end
 * of its component, and numberComponent writes the component's block of perm. They share one mask,
 * where 1 marks a node still to be numbered. Searches clear marks as they visit and set them
 * again; only the final numbering leaves them at 0.
 */
#include "fsvr/fem/FSvrRcm.h"

#include <algorithm>
#include <new>
#include <vector>

namespace ORV {

namespace {

struct Graph {
    const int32_t* xadj;
    const int32_t* adj;
};

// Rooted level structure of root's component among the unmasked nodes (mask != 0): ls holds the
// nodes level by level, xls[l] the start of level l (xls[levels] = component size).
int32_t rootedLevels(const Graph& g, int32_t root, std::vector<char>& mask, int32_t* ls,
                     std::vector<int32_t>& xls)
{
    xls.clear();
    // The mask doubles as the visited mark, so a node enters ls once however many neighbours reach
    // it. The path 0-1-2 from root 0 gives ls 0, 1, 2 and xls 0, 1, 2, 3, hence 3 levels.
    mask[root] = 0;
    ls[0] = root;
    int32_t lvlEnd = 0, size = 1;
    while (true) {
        const int32_t lbegin = lvlEnd;
        lvlEnd = size;
        xls.push_back(lbegin);
        for (int32_t i = lbegin; i < lvlEnd; ++i) {
            const int32_t node = ls[i];
            for (int32_t k = g.xadj[node]; k < g.xadj[node + 1]; ++k) {
                const int32_t nbr = g.adj[k];
                if (!mask[nbr]) continue;
                ls[size++] = nbr;
                mask[nbr] = 0;
            }
        }
        if (size <= lvlEnd) break;
    }
    xls.push_back(size);
    // Restores the marks so that the same component can be searched again from another root.
    for (int32_t i = 0; i < size; ++i) mask[ls[i]] = 1;
    return static_cast<int32_t>(xls.size()) - 1;
}

int32_t unmaskedDegree(const Graph& g, int32_t node, const std::vector<char>& mask)
{
    int32_t d = 0;
    for (int32_t k = g.xadj[node]; k < g.xadj[node + 1]; ++k) d += mask[g.adj[k]] ? 1 : 0;
    return d;
}

// A pseudo-peripheral node of root's component.
int32_t findRoot(const Graph& g, int32_t root, std::vector<char>& mask, int32_t* ls,
                 std::vector<int32_t>& xls)
{
    int32_t levels = rootedLevels(g, root, mask, ls, xls);
    const int32_t size = xls[levels];
    // One level is a node without neighbours; as many levels as nodes is a chain, which no other
    // root makes deeper.
    if (levels == 1 || levels == size) return root;
    while (true) {
        const int32_t start = xls[levels - 1];
        // Without self loops a degree stays below size, so the first node compared replaces this
        // start value.
        int32_t minDeg = size;
        root = ls[start];
        if (size - start > 1) {
            for (int32_t j = start; j < size; ++j) {
                const int32_t node = ls[j];
                const int32_t d = unmaskedDegree(g, node, mask);
                if (d < minDeg) {
                    root = node;
                    minDeg = d;
                }
            }
        }
        const int32_t newLevels = rootedLevels(g, root, mask, ls, xls);
        // The loop goes on only while the depth grows, and size bounds the depth, so it ends.
        if (newLevels <= levels) return root;
        levels = newLevels;
        if (levels >= size) return root;
    }
}

// Numbers root's component into perm breadth first, the unnumbered neighbours of each node by
// ascending degree (ties in adjacency order), then reverses it. Returns the component size.
int32_t numberComponent(const Graph& g, int32_t root, std::vector<char>& mask,
                        std::vector<int32_t>& deg, int32_t* perm)
{
    // Degrees within the component (among the unnumbered nodes).
    int32_t size = 0;
    perm[size++] = root;
    mask[root] = 0;
    for (int32_t i = 0; i < size; ++i) {
        const int32_t node = perm[i];
        for (int32_t k = g.xadj[node]; k < g.xadj[node + 1]; ++k) {
            const int32_t nbr = g.adj[k];
            if (!mask[nbr]) continue;
            mask[nbr] = 0;
            perm[size++] = nbr;
        }
    }
    // All marks must be back before the first degree is counted, or neighbours would be missed;
    // hence two loops.
    for (int32_t i = 0; i < size; ++i) mask[perm[i]] = 1;
    for (int32_t i = 0; i < size; ++i) deg[perm[i]] = unmaskedDegree(g, perm[i], mask);

    mask[root] = 0;
    perm[0] = root;
    int32_t last = 0;  // last numbered position
    // Starting at -1 makes the first level position 0 alone, the root.
    int32_t lvlEnd = -1;
    while (true) {
        const int32_t lbegin = lvlEnd + 1;
        lvlEnd = last;
        for (int32_t i = lbegin; i <= lvlEnd; ++i) {
            const int32_t node = perm[i];
            const int32_t first = last + 1;
            for (int32_t k = g.xadj[node]; k < g.xadj[node + 1]; ++k) {
                const int32_t nbr = g.adj[k];
                if (!mask[nbr]) continue;
                mask[nbr] = 0;
                perm[++last] = nbr;
            }
            // Insertion sort by degree keeps equal degrees in adjacency order.
            for (int32_t a = first + 1; a <= last; ++a) {
                // Degrees 3, 1, 3 become 1, 3, 3: only a strictly greater degree is shifted up.
                const int32_t node2 = perm[a];
                int32_t b = a - 1;
                while (b >= first && deg[perm[b]] > deg[node2]) {
                    perm[b + 1] = perm[b];
                    --b;
                }
                perm[b + 1] = node2;
            }
        }
        if (last <= lvlEnd) break;
    }
    // The marks stay 0, so fsvrRcmOrder passes over these nodes from here on.
    std::reverse(perm, perm + size);
    return size;
}

}  // namespace

int32_t fsvrRcmOrder(int32_t n, const int32_t* rowStarts, const int32_t* columns, int32_t* perm)
{
    if (n <= 0) return 0;
    try {
        const Graph g{rowStarts, columns};
        std::vector<char> mask(static_cast<std::size_t>(n), 1);
        std::vector<int32_t> deg(static_cast<std::size_t>(n), 0);
        std::vector<int32_t> xls;
        int32_t num = 0;
        for (int32_t i = 0; i < n && num < n; ++i) {
            if (!mask[i]) continue;
            // The unused tail of perm serves as the level work array; its n - num entries hold any
            // component of unnumbered nodes.
            const int32_t root = findRoot(g, i, mask, perm + num, xls);
            num += numberComponent(g, root, mask, deg, perm + num);
        }
    } catch (const std::bad_alloc&) {
        return -902;
    }
    return 0;
}

// ordering maps node to equation, the inverse of the perm that fsvrRcmOrder fills.
int64_t fsvrProfileSize(int32_t n, const int32_t* rowStarts, const int32_t* columns,
                        const int32_t* ordering)
{
    int64_t size = 0;
    for (int32_t node = 0; node < n; ++node) {
        const int32_t k = ordering[node];
        int32_t top = k;
        for (int32_t a = rowStarts[node]; a < rowStarts[node + 1]; ++a)
            top = std::min(top, ordering[columns[a]]);
        // A node at equation 5 with neighbours at 2 and 7 adds 5 - 2 + 1 = 4.
        size += k - top + 1;
    }
    return size;
}

}  // namespace ORV

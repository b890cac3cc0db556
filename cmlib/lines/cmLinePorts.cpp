/*
 * Works out, for each size, which terminal pairs exist, in which order, and at which connection
 * index each is found. The names are generated first and the layout is then looked up by name, so
 * the generating order in build is the one place that fixes the indices. Layout, names, index
 * lookup and connection descriptors are all served from one table per size, built on first request
 * and then kept. A size outside 1 to CM_LINE_MAX gives null, -1 or an empty list.
 */
#include "cmlib/lines/cmLinePorts.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace ORV {

namespace {

std::string terminalName(int code)
{
    // The reference codes are negative and must be tested first: CM_TERM_NR would otherwise reach
    // the last branch and come out as "N-2000".
    if (code == CM_TERM_NR)
        return "NR";
    if (code == CM_TERM_FR)
        return "FR";
    char buf[16];
    if (code >= CM_TERM_F)
        std::snprintf(buf, sizeof buf, "F%d", code - CM_TERM_F);
    else
        std::snprintf(buf, sizeof buf, "N%d", code - CM_TERM_N);
    return buf;
}

struct TLineNames {
    std::vector<std::string> names;     // in connection order
    std::map<std::string, int> index;   // name to connection index
    cmLineLayout layout{};
};

// Names in connection order, then every index looked up by name.
void build(int n, TLineNames* t)
{
    // The order of the two terminals is part of the name: "N0F1" is found later, "F1N0" is not.
    auto pair = [&](int a, int b) { t->names.push_back(terminalName(a) + terminalName(b)); };
    // For n = 2 the three loops give 3 near pairs, 3 far pairs and 8 near-to-far pairs; with NRFR
    // that makes 15 = 6 * 5 / 2.
    for (int i = 0; i < n; ++i) {
        pair(CM_TERM_N + i, CM_TERM_NR);
        for (int j = i + 1; j < n; ++j)
            pair(CM_TERM_N + i, CM_TERM_N + j);
    }
    for (int i = 0; i < n; ++i) {
        pair(CM_TERM_F + i, CM_TERM_FR);
        for (int j = i + 1; j < n; ++j)
            pair(CM_TERM_F + i, CM_TERM_F + j);
    }
    for (int i = 0; i < n; ++i) {
        pair(CM_TERM_N + i, CM_TERM_F + i);
        pair(CM_TERM_N + i, CM_TERM_FR);
        pair(CM_TERM_F + i, CM_TERM_NR);
        for (int j = i + 1; j < n; ++j) {
            pair(CM_TERM_N + i, CM_TERM_F + j);
            pair(CM_TERM_N + j, CM_TERM_F + i);
        }
    }
    pair(CM_TERM_NR, CM_TERM_FR);
    for (size_t k = 0; k < t->names.size(); ++k)
        t->index[t->names[k]] = int(k);

    auto find = [&](int a, int b) {
        auto it = t->index.find(terminalName(a) + terminalName(b));
        return it == t->index.end() ? -1 : it->second;
    };
    cmLineLayout& L = t->layout;
    L.n = n;
    L.count = int(t->names.size());
    // Fills the arrays to their full size, beyond n too, since 0 is a valid connection index and
    // could not mark an absent pair.
    for (int i = 0; i < CM_LINE_MAX; ++i) {
        L.nearRef[i] = L.farRef[i] = L.series[i] = L.nearToFarRef[i] = L.farToNearRef[i] = -1;
        for (int j = 0; j < CM_LINE_MAX; ++j)
            L.nearPair[i][j] = L.farPair[i][j] = L.cross[i][j] = -1;
    }
    for (int i = 0; i < n; ++i) {
        L.nearRef[i] = find(CM_TERM_N + i, CM_TERM_NR);
        L.farRef[i] = find(CM_TERM_F + i, CM_TERM_FR);
        L.series[i] = find(CM_TERM_N + i, CM_TERM_F + i);
        L.nearToFarRef[i] = find(CM_TERM_N + i, CM_TERM_FR);
        L.farToNearRef[i] = find(CM_TERM_F + i, CM_TERM_NR);
        for (int j = 0; j < n; ++j) {
            if (j > i) {
                L.nearPair[i][j] = find(CM_TERM_N + i, CM_TERM_N + j);
                L.farPair[i][j] = find(CM_TERM_F + i, CM_TERM_F + j);
            }
            // Both triangles are filled here, unlike the near and far pairs, because NiFj and NjFi
            // are different connections.
            if (j != i)
                L.cross[i][j] = find(CM_TERM_N + i, CM_TERM_F + j);
        }
    }
    L.refPair = find(CM_TERM_NR, CM_TERM_FR);
}

// A finished table is never replaced, so pointers to its layout and to its name strings stay valid
// after the call.
TLineNames* namesOf(int n)
{
    // Built at the first use of each size; freed when this copy is unloaded.
    static std::unique_ptr<TLineNames> tables[CM_LINE_MAX + 1];
    if (n < 1 || n > CM_LINE_MAX)
        return nullptr;
    if (!tables[n]) {
        auto t = std::make_unique<TLineNames>();
        build(n, t.get());
        tables[n] = std::move(t);
    }
    return tables[n].get();
}

} // namespace

const cmLineLayout* cmLineLayoutOf(int n)
{
    TLineNames* t = namesOf(n);
    return t ? &t->layout : nullptr;
}

const char* cmLineConnectionName(int n, int k)
{
    TLineNames* t = namesOf(n);
    if (!t || k < 0 || k >= int(t->names.size()))
        return nullptr;
    return t->names[size_t(k)].c_str();
}

int cmLinePairIndex(int n, int a, int b)
{
    TLineNames* t = namesOf(n);
    if (!t)
        return -1;
    auto it = t->index.find(terminalName(a) + terminalName(b));
    return it == t->index.end() ? -1 : it->second;
}

// The row sum is taken before the row is overwritten. Rows (3, -1) and (-1, 2) become (2, 1) and
// (1, 1); a second pass sums these to 3 and 2 and negates the rest, which restores the first
// matrix.
void cmLineBranchForm(double** Y, int n)
{
    for (int k = 0; k < n; ++k) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += Y[k][j];
        for (int j = 0; j < n; ++j)
            Y[k][j] = j == k ? s : -Y[k][j];
    }
}

std::vector<cmConnDesc> cmLineConnections(int n)
{
    std::vector<cmConnDesc> conns;
    TLineNames* t = namesOf(n);
    if (!t)
        return conns;
    // The descriptors point into the static table's strings, not into the returned vector, so they
    // survive its copying or destruction.
    for (const std::string& name : t->names)
        conns.push_back({name.c_str(), "line terminal pair", MIF_INOUT, MIF_DIFF_CONDUCTANCE,
                         {MIF_DIFF_CONDUCTANCE}});
    return conns;
}

} // namespace ORV

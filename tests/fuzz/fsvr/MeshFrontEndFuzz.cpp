// Fuzz target of the mesh front end: arbitrary points and segments through the edge generation,
// the mesher with switches from an edge length, and the mesh files (written below a private
// temporary folder).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fsvr/mesh/TriMeshFrontEnd.h"
#include "fuzz/FuzzSupport.h"

using namespace ORV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const int np = byte() % 24, ns = byte() % 24;
    const double length = byte() / 64.0;  // 0 is refused
    // exactly as many records as the counts say (a zero count too), as the solver hands them
    std::unique_ptr<acisNode[]> points(new acisNode[std::size_t(np)]());
    std::unique_ptr<acisEdge[]> segments(new acisEdge[std::size_t(ns)]());
    for (int i = 0; i < np; ++i) {
        points[i].x = static_cast<int8_t>(byte()) / 4.0;
        points[i].y = static_cast<int8_t>(byte()) / 4.0;
        points[i].value = byte();
    }
    for (int i = 0; i < ns; ++i) {
        segments[i].node1 = static_cast<int>(byte()) % (np + 2) - 1;
        segments[i].node2 = static_cast<int>(byte()) % (np + 2) - 1;
    }
    const std::string& dir = orvfuzz::ScratchDir();
    if (dir.empty()) return 0;
    const acisNodeArray pa{np, points.get()};
    const acisEdgeArray sa{ns, segments.get()};
    FSvrTriangulateIo in{};
    if (triMeshBuildInput(&pa, &sa, &in, (dir + "/geom.in").c_str()) == 0) {
        FSvrTriangulateIo out{};
        if (triMeshGenerate(&in, &out, length, nullptr, nullptr) == 0)
            triMeshWriteFiles(&out, (dir + "/geom.msh").c_str());
        triIoFree(&out, 0);
    }
    triIoFree(&in, 1);
    return 0;
}

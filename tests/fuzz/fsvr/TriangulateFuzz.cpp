// Fuzz target of the mesher entry: arbitrary points, segments with any indices, holes, regions,
// conductor boxes and a switch set chosen from the ones the solver and the front end use. The
// mesher must return (a mesh or a code), never end, hang or print outside its sink.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fsvr/mesh/FSvrTriangulateIo.h"

using namespace ORV;

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    // Mostly grid-like coordinates (so points coincide and segments touch), sometimes raw bits.
    double coord()
    {
        const uint8_t kind = byte();
        if (kind < 200) return (static_cast<int8_t>(byte()) + byte() / 256.0) / 8.0;
        double v = 0.0;
        uint8_t raw[8] = {};
        for (uint8_t& b : raw) b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
};

const char* const kSwitches[] = {"pzQ",       "pqzQ",          "-pqjLuenzA", "pq33zenQ",
                                 "zQ",        "pza0.001",      "pqLnez -a0.05", "pYzQ",
                                 "pcjzQ",     "pqjuenzAo2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    const char* sw = kSwitches[in.byte() % (sizeof kSwitches / sizeof kSwitches[0])];
    const int np = in.byte() % 48, ns = in.byte() % 48, nh = in.byte() % 4, nr = in.byte() % 3;
    std::vector<double> points(2 * np + 2), holes(2 * nh + 2), regions(4 * nr + 4), boxes(8 * nh + 8);
    std::vector<int> segments(2 * ns + 2), markers(np + 1), segMarkers(ns + 1);
    for (int i = 0; i < 2 * np; ++i) points[i] = in.coord();
    for (int i = 0; i < np; ++i) markers[i] = in.byte() % 6;
    for (int i = 0; i < 2 * ns; ++i) segments[i] = static_cast<int>(in.byte()) % (np + 3) - 1;
    for (int i = 0; i < ns; ++i) segMarkers[i] = in.byte() % 6;
    for (int i = 0; i < 2 * nh; ++i) holes[i] = in.coord();
    for (int i = 0; i < 8 * nh; ++i) boxes[i] = in.coord();
    for (int i = 0; i < nr; ++i) {
        regions[4 * i] = in.coord();
        regions[4 * i + 1] = in.coord();
        regions[4 * i + 2] = in.byte();
        regions[4 * i + 3] = in.byte() / 64.0;
    }
    FSvrTriangulateIo rec{};
    rec.io.pointlist = points.data();
    rec.io.pointmarkerlist = markers.data();
    rec.io.numberofpoints = np;
    rec.io.segmentlist = segments.data();
    rec.io.segmentmarkerlist = segMarkers.data();
    rec.io.numberofsegments = ns;
    rec.io.holelist = holes.data();
    rec.io.numberofholes = nh;
    rec.io.regionlist = regions.data();
    rec.io.numberofregions = nr;
    rec.boxlist = boxes.data();
    rec.numberofboxes = nh;
    rec.boxflag = nh > 0;
    FSvrTriangulateIo out{};
    fsvrTriangulate(sw, &rec, &out, nullptr, "");
    out.io.holelist = nullptr;  // shared with the input
    out.io.regionlist = nullptr;
    triIoFree(&out, 0);
    return 0;
}

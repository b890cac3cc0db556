// Fuzz target of the mesher entry: arbitrary points, segments with any indices, holes, regions,
// conductor boxes and a switch set chosen from the ones the solver and the front end use. The
// mesher must return (a mesh or a code), never end, hang or print outside its sink.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fsvr/mesh/FSvrTriangulateIo.h"
#include "fuzz/FuzzSupport.h"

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
    // every array exactly as long as its count says, as the front end and the solver size them,
    // with a canary behind
    orvfuzz::TCanaryArray<double> points(2 * np, 1e300), holes(2 * nh, 1e300), regions(4 * nr, 1e300),
        boxes(8 * nh, 1e300);
    orvfuzz::TCanaryArray<int> segments(2 * ns, 1 << 30), markers(np, 1 << 30), segMarkers(ns, 1 << 30);
    for (int i = 0; i < 2 * np; ++i) points.Data()[i] = in.coord();
    for (int i = 0; i < np; ++i) markers.Data()[i] = in.byte() % 6;
    for (int i = 0; i < 2 * ns; ++i) segments.Data()[i] = static_cast<int>(in.byte()) % (np + 3) - 1;
    for (int i = 0; i < ns; ++i) segMarkers.Data()[i] = in.byte() % 6;
    for (int i = 0; i < 2 * nh; ++i) holes.Data()[i] = in.coord();
    for (int i = 0; i < 8 * nh; ++i) boxes.Data()[i] = in.coord();
    for (int i = 0; i < nr; ++i) {
        regions.Data()[4 * i] = in.coord();
        regions.Data()[4 * i + 1] = in.coord();
        regions.Data()[4 * i + 2] = in.byte();
        regions.Data()[4 * i + 3] = in.byte() / 64.0;
    }
    FSvrTriangulateIo rec{};
    rec.io.pointlist = points.Data();
    rec.io.pointmarkerlist = markers.Data();
    rec.io.numberofpoints = np;
    rec.io.segmentlist = segments.Data();
    rec.io.segmentmarkerlist = segMarkers.Data();
    rec.io.numberofsegments = ns;
    rec.io.holelist = holes.Data();
    rec.io.numberofholes = nh;
    rec.io.regionlist = regions.Data();
    rec.io.numberofregions = nr;
    rec.boxlist = boxes.Data();
    rec.numberofboxes = nh;
    rec.boxflag = nh > 0;
    FSvrTriangulateIo out{};
    fsvrTriangulate(sw, &rec, &out, nullptr, "");
    out.io.holelist = nullptr;  // shared with the input
    out.io.regionlist = nullptr;
    triIoFree(&out, 0);
    if (!points.Intact() || !holes.Intact() || !regions.Intact() || !boxes.Intact() || !segments.Intact() ||
        !markers.Intact() || !segMarkers.Intact())
        __builtin_trap();
    return 0;
}

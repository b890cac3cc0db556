/*
 * Takes planar geometry through the mesher and out to files. The input step cleans points and
 * segments into a record and writes the same data as text; the generate step settles the switch
 * string and runs the mesher; the write step derives edge numbers from the neighbour list and
 * prints the mesh. The caller owns both records and carries them from step to step. Result codes
 * are passed straight up, with 0 for success, and the code of a failed check comes from
 * triMeshError, which also prints the reason.
 */
#include "fsvr/mesh/TriMeshFrontEnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/mesh/EdgeGeneration.h"
#include "fsvr/mesh/TriMeshFiles.h"

namespace ORV {

namespace {

constexpr std::size_t kMaxName = 255;

// The path up to its last "." (the whole path without one).
std::string stem(const char* path)
{
    // Only the last "." counts: "run/board.v2.msh" gives "run/board.v2".
    const std::string p(path);
    const std::size_t dot = p.rfind('.');
    return dot == std::string::npos ? p : p.substr(0, dot);
}

int32_t outOfMemory()
{
    fsvrMessage("Error:  Out of memory during triangulation.\n");
    return FSvrCode::MEMORY;
}

// The lines carry no index, so a point's number is its position in the list, counted from 0.
void writePoints(std::FILE* f, const triangulateio& io)
{
    const TClassicLocale numbers;
    for (int i = 0; io.pointlist && i < io.numberofpoints; ++i)
        std::fprintf(f, "%f %f\n", io.pointlist[2 * i], io.pointlist[2 * i + 1]);
}

// The corners argument is the stride between triangles; just the first three entries of each are
// written.
void writeCorners(std::FILE* f, const triangulateio& io, int t, int corners)
{
    for (int a = 0; a < 3; ++a) std::fprintf(f, "%d ", io.trianglelist[corners * t + a]);
}

// Closes its stream when it goes out of scope, so an early return also closes the files opened
// before it.
struct File {
    std::FILE* f = nullptr;
    ~File()
    {
        if (f) std::fclose(f);
    }
};

// Opens name for writing; the code of triMeshError(2) when the name is too long or cannot be
// made.
int32_t open(File& file, const std::string& name)
{
    // The length is tested first, so fopen is not tried on a name of 256 characters or more.
    if (name.size() > kMaxName || !(file.f = std::fopen(name.c_str(), "w")))
        return triMeshError(2, name.c_str());
    return 0;
}

}  // namespace

// The prefix and the reason go out as two messages. The text is used by codes 1 and 2 alone, where
// null prints as nothing.
int32_t triMeshError(int code, const char* text)
{
    fsvrMessage("Error: [TriMeshLib] ");
    switch (code) {
    case 1:
        fsvrMessage("Switches %s must be included.\n", text ? text : "");
        return FSvrCode::USAGE_ERR;
    case 2:
        fsvrMessage("Cannot open file %s.\n", text ? text : "");
        return FSvrCode::FOPEN_ERR;
    case 3:
        fsvrMessage("Mesh density must be larger than 0.\n");
        return FSvrCode::USAGE_ERR;
    case 4:
        fsvrMessage("Bad input geometry.\n");
        return FSvrCode::GEOMETRY_ERR;
    default:
        fsvrMessage("Unknown error.\n");
        return FSvrCode::ERROR;
    }
}

int32_t triMeshSwitches(char* buf, double edgeLength)
{
    if (!buf) return FSvrCode::ERROR;
    buf[0] = '\0';
    // The area of an equilateral triangle is sqrt(3) / 4 times the side squared: an edge length of
    // 2 gives 1.7321.
    const double area = std::sqrt(3.0) * edgeLength * edgeLength * 0.25;
    // This runs before the environment is looked at, so a zero or non-finite edge length is
    // refused even when the switches come from there. The buffer is then an empty string.
    if (area == 0.0 || !std::isfinite(area)) return triMeshError(3, nullptr);
    const TClassicLocale numbers;
    if (const char* env = std::getenv("ORV_MTRI_SWITCHES")) {
        std::snprintf(buf, FSVR_MESH_SWITCH_SIZE, "%s", env);
    } else {
        // The area is left-justified in eight columns, so 1.7321 is followed by two spaces.
        std::snprintf(buf, FSVR_MESH_SWITCH_SIZE, "-pqLnez -a%-8.4f", area);
    }
    // The built-in string holds all four letters, so this can fail only for a value from the
    // environment. The message lists all four, whichever is missing.
    for (const char* c = "pnez"; *c; ++c)
        if (!std::strchr(buf, *c)) return triMeshError(1, "pnez");
    return 0;
}

int32_t triMeshGenerate(FSvrTriangulateIo* in, FSvrTriangulateIo* out, double edgeLength,
                        FSvrTriangulateIo*, const char* switchOverride)
{
    if (!in) return triMeshError(4, nullptr);
    char sw[FSVR_MESH_SWITCH_SIZE];
    // An override skips triMeshSwitches altogether: the edge length is not read and the four
    // letters are not required. It is cut to the buffer's size.
    if (switchOverride) {
        std::snprintf(sw, sizeof sw, "%s", switchOverride);
    } else {
        const int32_t code = triMeshSwitches(sw, edgeLength);
        if (code != 0) return code;
    }
    if (!out) return triMeshError(4, nullptr);
    // The lists of out are nulled here, so it must not come in holding lists that are still
    // needed.
    triIoInit(out);
    return fsvrTriangulate(sw, in, out, nullptr, "");
}

// Fills in for triMeshGenerate. The list pointers set here are overwritten, so in must not own
// such lists on entry. Fields not set here, segmentmarkerlist among them, keep their values, so
// the record has to be initialised beforehand.
int32_t triMeshBuildInput(const acisNodeArray* points, const acisEdgeArray* segments,
                          FSvrTriangulateIo* in, const char* path)
{
    if (!points || !segments || !in || !path) return triMeshError(4, nullptr);
    File file;
    // The file is opened before the geometry is cleaned, so a bad path fails before any list is
    // made.
    int32_t code = open(file, stem(path) + ".g");
    if (code != 0) return code;
    acisNodeArray p{0, nullptr};
    acisEdgeArray s{0, nullptr};
    code = EFEMEdgeGeneration(points, segments, &p, &s);
    if (code != 0) return code;
    triangulateio& io = in->io;
    // The extra byte keeps the size above zero: malloc(0) may return null, which the test below
    // would take for lack of memory. Three points ask for 49 bytes.
    io.pointlist = static_cast<double*>(std::malloc(2 * static_cast<std::size_t>(p.count) * sizeof(double) + 1));
    io.pointmarkerlist = static_cast<int*>(std::calloc(static_cast<std::size_t>(p.count) + 1, sizeof(int)));
    io.segmentlist = static_cast<int*>(std::malloc(2 * static_cast<std::size_t>(s.count) * sizeof(int) + 1));
    if (!io.pointlist || !io.pointmarkerlist || !io.segmentlist) {
        triIoFree(in, 0);
        acisNodeArrayFree(&p);
        acisEdgeArrayFree(&s);
        return outOfMemory();
    }
    io.numberofpoints = p.count;
    io.numberofpointattributes = 0;
    io.numberofholes = 0;
    io.numberofregions = 0;
    io.holelist = nullptr;
    io.regionlist = nullptr;
    for (int32_t i = 0; i < p.count; ++i) {
        // Coordinates are interleaved: point 3 fills entries 6 and 7. The third value goes to the
        // text file but not to the mesher.
        io.pointlist[2 * i] = p.elem[i].x;
        io.pointlist[2 * i + 1] = p.elem[i].y;
    }
    io.numberofsegments = s.count;
    for (int32_t i = 0; i < s.count; ++i) {
        io.segmentlist[2 * i] = s.elem[i].node1;
        io.segmentlist[2 * i + 1] = s.elem[i].node2;
    }
    const TClassicLocale numbers;
    std::fprintf(file.f, "%d\n", static_cast<int>(p.count));
    for (int32_t i = 0; i < p.count; ++i)
        std::fprintf(file.f, "%d %f %f %f\n", static_cast<int>(i), p.elem[i].x, p.elem[i].y,
                     p.elem[i].z);
    std::fprintf(file.f, "%d\n", static_cast<int>(s.count));
    for (int32_t i = 0; i < s.count; ++i)
        std::fprintf(file.f, "%d %d %d\n", static_cast<int>(i), static_cast<int>(s.elem[i].node1),
                     static_cast<int>(s.elem[i].node2));
    acisNodeArrayFree(&p);
    acisEdgeArrayFree(&s);
    return 0;
}

int32_t triMeshWriteFiles(const FSvrTriangulateIo* out, const char* path)
{
    if (!out || !path) return triMeshError(4, nullptr);
    const triangulateio& io = out->io;
    const int nt = io.trianglelist ? io.numberoftriangles : 0;
    // The edge numbering reads three neighbours per triangle, so the list may be null only when
    // there are no triangles.
    if (nt > 0 && !io.neighborlist) return triMeshError(4, nullptr);
    const int corners = io.numberofcorners > 0 ? io.numberofcorners : 3;
    const bool meshFiles = std::getenv("ORV_TRIANGLE_MESH_FILES") != nullptr;
    const bool matlab = std::getenv("ORV_MATLAB_MESH_FILE") != nullptr;
    const std::string base = stem(path);
    File mesh, poly, ele, node, edge, mat;
    // All requested files are opened before anything is computed. The first failure stops the
    // later openings and its code is returned; files opened until then stay behind empty.
    int32_t code = open(mesh, path);
    if (code == 0 && meshFiles) code = open(poly, base + ".1.poly");
    if (code == 0 && meshFiles) code = open(ele, base + ".1.ele");
    if (code == 0 && meshFiles) code = open(node, base + ".1.node");
    if (code == 0 && meshFiles) code = open(edge, base + ".1.edge");
    if (code == 0 && matlab) code = open(mat, base + ".mesh");
    if (code != 0) return code;

    // Edge numbers: the triangles in order, each side (opposite corner 0, 1, 2) numbered anew
    // unless an earlier neighbour numbered it already.
    std::vector<int> number;
    // One numbered edge: its two end points, and inner as 1 when a triangle lies on the other
    // side.
    struct Side {
        int a, b, inner;
    };
    std::vector<Side> sides;
    try {
        // Entry 3 * t + i holds the edge number of the side opposite corner i of triangle t; -1
        // means not numbered yet.
        number.assign(static_cast<std::size_t>(nt) * 3, -1);
        for (int t = 0; t < nt; ++t) {
            for (int i = 0; i < 3; ++i) {
                const int nb = io.neighborlist[3 * t + i];
                int shared = -1;
                // A neighbour with a lower index has its numbers already. With triangles (0,1,2)
                // and (1,3,2), the first gets edges 0, 1, 2; the second gets 3 for side 3-2,
                // reuses 0 for side 2-1 and gets 4 for side 1-3.
                if (nb >= 0 && nb < t) {
                    for (int k = 0; k < 3; ++k)
                        if (io.neighborlist[3 * nb + k] == t) shared = number[3 * nb + k];
                }
                // Also reached when the lower neighbour does not point back to t: the side then
                // gets a number of its own.
                if (shared < 0) {
                    shared = static_cast<int>(sides.size());
                    sides.push_back({io.trianglelist[corners * t + (i + 1) % 3],
                                     io.trianglelist[corners * t + (i + 2) % 3], nb >= 0 ? 1 : 0});
                }
                number[3 * t + i] = shared;
            }
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }

    std::fprintf(mesh.f, "%d\n", io.numberofpoints);
    writePoints(mesh.f, io);
    std::fprintf(mesh.f, "%d\n", nt);
    for (int t = 0; t < nt; ++t) {
        writeCorners(mesh.f, io, t, corners);
        // Sides first-second, second-third, third-first: opposite corners 2, 0, 1.
        for (int i : {2, 0, 1}) std::fprintf(mesh.f, "%d ", number[3 * t + i]);
        std::fprintf(mesh.f, "\n");
    }
    std::fprintf(mesh.f, "%d\n", io.numberofedges);
    // The order of sides is the numbering, so these lines must not be sorted or filtered. The last
    // column is -1 on the boundary and 0 between two triangles.
    for (const Side& s : sides) std::fprintf(mesh.f, "%d %d %d\n", s.a, s.b, s.inner ? 0 : -1);

    if (meshFiles) {
        // The two false arguments give a hole count of 0 and leave out the region section.
        triWritePoly(poly.f, io, false, false);
        triWriteElements(ele.f, io);
        triWriteNodes(node.f, io);
        triWriteEdges(edge.f, io);
    }
    if (matlab) {
        std::fprintf(mat.f, "%d 2\n", io.numberofpoints);
        writePoints(mat.f, io);
        std::fprintf(mat.f, "%d\n", nt);
        for (int t = 0; t < nt; ++t) {
            writeCorners(mat.f, io, t, corners);
            std::fprintf(mat.f, "\n");
        }
    }
    return 0;
}

}  // namespace ORV

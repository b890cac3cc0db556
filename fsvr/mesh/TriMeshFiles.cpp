/*
 * Prints the lists of a triangulateio record as text, one numbered line per item, with numbering
 * from 0. Points go through one shared helper, so the point list and the planar graph have
 * identical point lines. Every list is tested for null before it is read, and a null one gives no
 * item lines. The functions only read the record and never close the stream.
 */
#include "fsvr/mesh/TriMeshFiles.h"

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

// A record without a marker list gives 0 for every item, so the marker column is still filled.
int marker(const int* list, int i) { return list ? list[i] : 0; }

void points(std::FILE* f, const triangulateio& io, bool countLine)
{
    const TClassicLocale numbers;
    if (countLine) std::fprintf(f, "%d 2 0 1\n", io.numberofpoints);
    for (int i = 0; io.pointlist && i < io.numberofpoints; ++i)
        std::fprintf(f, "%d %f %f %d\n", i, io.pointlist[2 * i], io.pointlist[2 * i + 1],
                     marker(io.pointmarkerlist, i));
}

}  // namespace

void triWriteNodes(std::FILE* f, const triangulateio& io, bool countLine) { points(f, io, countLine); }

void triWritePoly(std::FILE* f, const triangulateio& io, bool withHoles, bool withRegions)
{
    points(f, io, true);
    std::fprintf(f, "%d 1\n", io.segmentlist ? io.numberofsegments : 0);
    for (int i = 0; io.segmentlist && i < io.numberofsegments; ++i)
        std::fprintf(f, "%d %d %d %d\n", i, io.segmentlist[2 * i], io.segmentlist[2 * i + 1],
                     marker(io.segmentmarkerlist, i));
    const TClassicLocale numbers;
    // Without holes the count line "0" is still written, since what follows is found by its
    // position.
    const int holes = withHoles && io.holelist ? io.numberofholes : 0;
    std::fprintf(f, "%d\n", holes);
    for (int i = 0; i < holes; ++i)
        std::fprintf(f, "%d %f %f\n", i, io.holelist[2 * i], io.holelist[2 * i + 1]);
    if (withRegions) {
        const int regions = io.regionlist ? io.numberofregions : 0;
        std::fprintf(f, "%d\n", regions);
        for (int i = 0; i < regions; ++i) {
            // Each region takes four doubles, so region 2 starts at regionlist[8].
            const double* r = io.regionlist + 4 * i;
            std::fprintf(f, "%d %f %f %f %f\n", i, r[0], r[1], r[2], r[3]);
        }
    }
}

void triWriteElements(std::FILE* f, const triangulateio& io, bool countLine)
{
    const int n = io.trianglelist ? io.numberoftriangles : 0;
    if (countLine) std::fprintf(f, "%d 3 0\n", n);
    // The corner count is the stride through trianglelist. With 6 corners per triangle, triangle 2
    // starts at entry 12 and only entries 12 to 14 are printed.
    const int corners = io.numberofcorners > 0 ? io.numberofcorners : 3;
    for (int t = 0; t < n; ++t) {
        std::fprintf(f, "%d ", t);
        for (int a = 0; a < 3; ++a) std::fprintf(f, "%d ", io.trianglelist[corners * t + a]);
        std::fprintf(f, "\n");
    }
}

void triWriteEdges(std::FILE* f, const triangulateio& io)
{
    const int n = io.edgelist ? io.numberofedges : 0;
    std::fprintf(f, "%d 1\n", n);
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%d %d %d %d\n", i, io.edgelist[2 * i], io.edgelist[2 * i + 1],
                     marker(io.edgemarkerlist, i));
}

void triWritePartition(std::FILE* f, const triangulateio& io)
{
    const int n = io.trianglelist ? io.numberoftriangles : 0;
    std::fprintf(f, "%d 1\n", n);
    const int natt = io.numberoftriangleattributes;
    for (int t = 0; t < n; ++t) {
        // Attributes lie natt to a triangle and the first is taken. The cast drops the fraction,
        // so 2.9 gives part 2.
        const int part = io.triangleattributelist && natt > 0
                             ? static_cast<int>(io.triangleattributelist[t * natt])
                             : 0;
        std::fprintf(f, "%d %d\n", t, part);
    }
}

}  // namespace ORV

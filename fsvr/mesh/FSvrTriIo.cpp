// Initialisation and release of the mesher's in/out records.
#include <cstdlib>

#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

// A null record is accepted and gives the same 0 as a filled one. The lists of the inner record
// become null, which free ignores.
int32_t triIoInit(FSvrTriangulateIo* rec)
{
    if (!rec) return 0;
    triangulateio& io = rec->io;
    io.pointlist = nullptr;
    io.pointattributelist = nullptr;
    io.pointmarkerlist = nullptr;
    io.trianglelist = nullptr;
    io.triangleattributelist = nullptr;
    io.trianglearealist = nullptr;
    io.neighborlist = nullptr;
    io.segmentlist = nullptr;
    io.segmentmarkerlist = nullptr;
    io.edgelist = nullptr;
    io.edgemarkerlist = nullptr;
    io.regionlist = nullptr;
    io.holelist = nullptr;
    io.numberofholes = 0;
    io.numberofregions = 0;
    return 0;
}

namespace {

// Takes the pointer by reference so that the field itself becomes null and a second release does
// nothing.
template <class T>
void release(T*& p)
{
    std::free(p);
    p = nullptr;
}

}  // namespace

// Frees what the record holds, not the record itself. Where several records hold the same hole and
// region lists, just one call may pass a nonzero freeShared, or the lists are freed twice.
void triIoFree(FSvrTriangulateIo* rec, int freeShared)
{
    if (!rec) return;
    triangulateio& io = rec->io;
    release(io.pointlist);
    release(io.pointattributelist);
    release(io.pointmarkerlist);
    release(io.trianglelist);
    release(io.triangleattributelist);
    release(io.trianglearealist);
    release(io.neighborlist);
    release(io.segmentlist);
    release(io.segmentmarkerlist);
    release(io.edgelist);
    release(io.edgemarkerlist);
    release(rec->boxlist);
    rec->boxflag = 0;
    rec->numberofboxes = 0;
    // With freeShared 0 both pointers stay set, though their counts still drop to 0 below.
    if (freeShared) {
        release(io.holelist);
        release(io.regionlist);
    }
    io.numberofpoints = 0;
    io.numberofpointattributes = 0;
    io.numberoftriangles = 0;
    io.numberoftriangleattributes = 0;
    io.numberofsegments = 0;
    io.numberofholes = 0;
    io.numberofregions = 0;
    io.numberofedges = 0;
}

}  // namespace ORV

// The finite-element model from the mesher's output: nodes and their conditions, elements with
// their layers, the node adjacency and the equation ordering; and the releases.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fsvr/core/FSvrCodes.h"
#include "fsvr/core/FSvrMessage.h"
#include "fsvr/fem/FSvrRcm.h"
#include "fsvr/fem/TFSvrFinite.h"

namespace ORV {

// Turns the triangles held in mOut into the node, element, adjacency and equation-order tables of
// mMesh and mModel, and later releases them. BuildModel reads mOut whether the mesher filled it or
// SetExternalMesh put a copy of a caller's mesh there. FreeModel drops the tables and the system
// but leaves mOut, so a model can be built again from the same triangles; FreeAll drops mOut too.
// Both return 73 and change nothing while mModelReady is false, a flag that BuildModel itself does
// not set.
int32_t TFSvrFinite::BuildModel()
{
    triangulateio& io = mOut.io;
    const int32_t n = io.numberofpoints;
    if (n <= 0 || !io.pointlist) {
        fsvrMessage("Error: the mesh has no nodes.\n");
        return -903;
    }
    if (io.numberoftriangles > 0 && (!io.trianglelist || io.numberofcorners != 3)) {
        fsvrMessage("Error: the mesh is not made of three-node triangles.\n");
        return FSvrCode::INVALID_MESH;
    }
    FSvrFemMesh& mesh = mMesh;
    mesh.nodes.resize(static_cast<std::size_t>(n));
    mesh.grounded.clear();
    // Raising mN to the highest signal number gives a signal without nodes in this mesh an empty
    // list, so list positions still match signal numbers.
    mN = std::max(mN, mMaxSignal);
    mModel.conductorNodes.assign(static_cast<std::size_t>(mN), {});
    for (int32_t i = 0; i < n; ++i) {
        const int32_t marker = io.pointmarkerlist ? io.pointmarkerlist[i] : 0;
        mesh.nodes[i] = {i, io.pointlist[2 * i], io.pointlist[2 * i + 1], marker, 0};
        if (marker == FSVR_MARK_GROUNDED) {
            mesh.grounded.push_back(i);
        } else if (marker >= FSVR_MARK_FIRST_CONDUCTOR) {
            // Marker 3 gives k = 0 and marker 5 gives k = 2. Interface and open-side nodes
            // (markers 0 and 2) join neither list.
            const std::size_t k = static_cast<std::size_t>(marker - FSVR_MARK_FIRST_CONDUCTOR);
            if (k >= mModel.conductorNodes.size()) mModel.conductorNodes.resize(k + 1);
            mModel.conductorNodes[k].push_back(i);
        }
    }
    mN = static_cast<int32_t>(mModel.conductorNodes.size());

    // Elements, their areas and layers (the first layer whose top lies above the centroid).
    const int32_t ne = io.numberoftriangles;
    mesh.elements.resize(static_cast<std::size_t>(ne));
    if (!io.trianglearealist && ne > 0) {
        io.trianglearealist = static_cast<double*>(std::malloc(ne * sizeof(double)));
        if (!io.trianglearealist) throw std::bad_alloc();
    }
    // Also replaced when the array exists but holds no value per triangle, since the layer number
    // is written into the first attribute below.
    if ((!io.triangleattributelist || io.numberoftriangleattributes < 1) && ne > 0) {
        std::free(io.triangleattributelist);
        io.triangleattributelist = static_cast<double*>(std::malloc(ne * sizeof(double)));
        if (!io.triangleattributelist) throw std::bad_alloc();
        io.numberoftriangleattributes = 1;
    }
    for (int32_t e = 0; e < ne; ++e) {
        FSvrFemElement& el = mesh.elements[e];
        el.number = e;
        for (int a = 0; a < 3; ++a) {
            const int32_t node = io.trianglelist[3 * e + a];
            // Checked before the number indexes mesh.nodes; an external mesh reaches this point
            // with its node numbers unchecked.
            if (node < 0 || node >= n) {
                fsvrMessage("Error: mesh element %d names node %d of %d.\n", static_cast<int>(e),
                            static_cast<int>(node), static_cast<int>(n));
                return -903;
            }
            el.nodes[a] = node;
        }
        const FSvrFemNode &p1 = mesh.nodes[el.nodes[0]], &p2 = mesh.nodes[el.nodes[1]],
                          &p3 = mesh.nodes[el.nodes[2]];
        // Signed shoelace area, positive for counter-clockwise nodes: (0,0), (2,0), (0,1) give (2
        // - 0) / 2 = 1.
        el.area = ((p1.x * p2.y + p2.x * p3.y + p3.x * p1.y) -
                   (p1.x * p3.y + p2.x * p1.y + p3.x * p2.y)) / 2;
        const double yc = (p1.y + p2.y + p3.y) / 3;
        // Starts at the last layer, or 1 without layers, so a centroid at or above the highest top
        // still gets a valid 1-based index. With tops 1 and 3, a centroid at exactly 1 falls in
        // layer 2, because the test is strict.
        int16_t layer = static_cast<int16_t>(std::max<std::size_t>(mLayers.size(), 1));
        for (std::size_t k = 0; k < mLayers.size(); ++k) {
            if (mLayers[k].top > yc) {
                layer = static_cast<int16_t>(k + 1);
                break;
            }
        }
        el.layer = layer;
        io.trianglearealist[e] = el.area;
        io.triangleattributelist[static_cast<std::size_t>(e) * io.numberoftriangleattributes] =
            layer;
    }

    // Adjacency: every pair of nodes that share an element, sorted, without repeats.
    std::vector<uint64_t> pairs;
    pairs.reserve(static_cast<std::size_t>(ne) * 6);
    for (const FSvrFemElement& el : mesh.elements) {
        // The node goes in the high half of the key and its neighbour in the low half, so one
        // plain sort orders by node, then by neighbour. An edge shared by two triangles yields the
        // same keys twice, which std::unique then removes.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                if (a != b && el.nodes[a] != el.nodes[b])
                    pairs.push_back((static_cast<uint64_t>(el.nodes[a]) << 32) |
                                    static_cast<uint32_t>(el.nodes[b]));
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    mModel.rowStarts.assign(static_cast<std::size_t>(n) + 1, 0);
    mModel.columns.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int32_t node = static_cast<int32_t>(pairs[k] >> 32);
        // Counts are stored one place up, so that the running sum below turns them into starts:
        // counts 2 and 3 become 0, 2, 5.
        ++mModel.rowStarts[node + 1];
        mModel.columns[k] = static_cast<int32_t>(pairs[k] & 0xffffffffu);
    }
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The count must be read before the sum two lines down overwrites it with the row's end
        // position.
        mesh.nodes[i].neighbourCount = mModel.rowStarts[i + 1];
        total += mModel.rowStarts[i + 1];
        mModel.rowStarts[i + 1] += mModel.rowStarts[i];
        if (mesh.nodes[i].neighbourCount == 0) {
            fsvrMessage("Error: mesh node %d belongs to no element.\n", static_cast<int>(i));
            return -903;
        }
    }
    if (total != static_cast<int64_t>(mModel.columns.size())) return -903;

    // Equations by reverse Cuthill-McKee, or by position along the domain's width where that
    // gives the smaller skyline: breadth-first levels run across the graded meshes of rows of
    // conductors and make wide fronts, a sweep across the width does not.
    std::vector<int32_t> perm(static_cast<std::size_t>(n));
    const int32_t code =
        fsvrRcmOrder(n, mModel.rowStarts.data(), mModel.columns.data(), perm.data());
    if (code != 0) return code;
    mModel.ordering.assign(static_cast<std::size_t>(n), 0);
    // perm lists nodes by position, while ordering gives each node's equation, hence the
    // inversion: perm {2, 0, 1} gives ordering {1, 2, 0}.
    for (int32_t k = 0; k < n; ++k) mModel.ordering[perm[k]] = k;
    std::vector<int32_t> sweep(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) sweep[k] = k;
    std::sort(sweep.begin(), sweep.end(), [&mesh](int32_t a, int32_t b) {
        const FSvrFemNode &p = mesh.nodes[a], &q = mesh.nodes[b];
        // Ties in x fall to y and then to the node number, so the order is the same on every run
        // although std::sort is not stable.
        return p.x < q.x || (p.x == q.x && (p.y < q.y || (p.y == q.y && a < b)));
    });
    std::vector<int32_t> swept(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k) swept[sweep[k]] = k;
    const int32_t* rows = mModel.rowStarts.data();
    const int32_t* cols = mModel.columns.data();
    // On equal sizes the reverse Cuthill-McKee order stays.
    if (fsvrProfileSize(n, rows, cols, swept.data()) <
        fsvrProfileSize(n, rows, cols, mModel.ordering.data()))
        mModel.ordering.swap(swept);

    // Records the scale, planes, layer tops and interfaces this model was built with. The cached
    // passes belong to the previous model, so they are marked invalid.
    mMeshedHeights = {mS, mHasTop ? 1.0 : 0.0, mHasBack ? 1.0 : 0.0};
    for (const FSvrFemLayer& l : mLayers) mMeshedHeights.push_back(l.top);
    mMeshedInterfaces = mInterfaces;
    for (PassCache& c : mCache) c.valid = false;
    return 0;
}

int32_t TFSvrFinite::SetExternalMesh(const FSvrTriangulateIo& mesh)
{
    const triangulateio& src = mesh.io;
    // Tested before anything is released, so a refused mesh leaves the current model and mOut as
    // they were.
    if (src.numberofpoints <= 0 || !src.pointlist || src.numberoftriangles <= 0 ||
        !src.trianglelist || src.numberofcorners != 3)
        return FSvrCode::INVALID_MESH;
    // The result is ignored, since 73 just means there was no model to release.
    FreeModel();
    triIoFree(&mOut, 0);
    mOut = FSvrTriangulateIo{};
    triangulateio& dst = mOut.io;
    const std::size_t np = static_cast<std::size_t>(src.numberofpoints);
    const std::size_t nt = static_cast<std::size_t>(src.numberoftriangles);
    dst.pointlist = static_cast<double*>(std::malloc(2 * np * sizeof(double)));
    // Zeroed, so a source without markers gives every point marker 0: no grounded nodes and no
    // conductor nodes. Areas and attributes are not copied; BuildModel allocates them and assigns
    // layers by centroid.
    dst.pointmarkerlist = static_cast<int*>(std::calloc(np, sizeof(int)));
    dst.trianglelist = static_cast<int*>(std::malloc(3 * nt * sizeof(int)));
    if (!dst.pointlist || !dst.pointmarkerlist || !dst.trianglelist) {
        triIoFree(&mOut, 0);
        fsvrMessage("Out of Memory\n");
        return FSvrCode::MEMORY;
    }
    std::memcpy(dst.pointlist, src.pointlist, 2 * np * sizeof(double));
    if (src.pointmarkerlist) std::memcpy(dst.pointmarkerlist, src.pointmarkerlist, np * sizeof(int));
    std::memcpy(dst.trianglelist, src.trianglelist, 3 * nt * sizeof(int));
    dst.numberofpoints = src.numberofpoints;
    dst.numberoftriangles = src.numberoftriangles;
    dst.numberofcorners = 3;
    mExternalMesh = true;
    mMeshed = false;
    return 0;
}

int32_t TFSvrFinite::FreeSystem()
{
    mSystem = FSvrFemSystem{};
    mY.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    mY.shrink_to_fit();
    return 0;
}

int32_t TFSvrFinite::FreeModel()
{
    if (!mModelReady) return 73;
    mModel = FSvrFemModel{};
    // The length bound is an input rather than a result of the mesh, so it outlives the reset.
    const double bound = mMesh.lengthBound;
    mMesh = FSvrFemMesh{};
    mMesh.lengthBound = bound;
    FreeSystem();
    mMeshed = false;
    for (PassCache& c : mCache) c.valid = false;
    return 0;
}

int32_t TFSvrFinite::FreeAll()
{
    if (!mModelReady) return 73;
    FreeModel();
    triIoFree(&mOut, 0);
    mOut = FSvrTriangulateIo{};
    mExternalMesh = false;
    mEnergy.clear();
    // Replaces the entries themselves, where FreeModel only marks them invalid.
    for (PassCache& c : mCache) c = PassCache{};
    return 0;
}

}  // namespace ORV

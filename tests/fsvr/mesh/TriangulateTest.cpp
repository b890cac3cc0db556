// The mesher entry: quiet by default, its errors become result codes, its heap is released, and
// the refinement test runs for every mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/mesh/FSvrTriangulateIo.h"

using namespace ORV;

namespace {

// A unit square with a small square conductor (hole and box) in the middle.
struct SquareInput {
    // Vertices 0 to 3 are the outer square and 4 to 7 the conductor, 0.1 wide. The marker lists
    // below follow the same split, with 1 outside and 3 on the conductor.
    std::vector<double> points{0, 0, 1, 0, 1, 1, 0, 1, 0.45, 0.45, 0.55, 0.45, 0.55, 0.55, 0.45, 0.55};
    std::vector<int> markers{1, 1, 1, 1, 3, 3, 3, 3};
    std::vector<int> segments{0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4};
    std::vector<int> segMarkers{1, 1, 1, 1, 3, 3, 3, 3};
    // One point inside the conductor's closed outline is enough: the mesher removes triangles from
    // there until it meets segments.
    std::vector<double> holes{0.5, 0.5};
    // Eight numbers make one box, its four corners as x, y pairs. Box and hole of the same index
    // belong together.
    std::vector<double> boxes{0.45, 0.45, 0.45, 0.55, 0.55, 0.55, 0.55, 0.45};
    // The record points into the vectors above and owns nothing. It must not outlive this object,
    // and it must not go to triIoFree.
    FSvrTriangulateIo io{};

    SquareInput()
    {
        io.io.pointlist = points.data();
        io.io.pointmarkerlist = markers.data();
        io.io.numberofpoints = 8;
        io.io.segmentlist = segments.data();
        io.io.segmentmarkerlist = segMarkers.data();
        io.io.numberofsegments = 8;
        io.io.holelist = holes.data();
        io.io.numberofholes = 1;
        io.boxlist = boxes.data();
        io.numberofboxes = 1;
        io.boxflag = 1;
    }
};

// Runs the mesher with stdout captured, and hands back both the result code and the printed text.
// The capture ends before the return, so a test may call this repeatedly, but not while it has a
// capture of its own open.
int32_t Mesh(const char* switches, FSvrTriangulateIo& in, FSvrTriangulateIo& out,
             std::string* printed, const char* log = "")
{
    testing::internal::CaptureStdout();
    const int32_t code = fsvrTriangulate(switches, &in, &out, nullptr, log);
    *printed = testing::internal::GetCapturedStdout();
    return code;
}

}  // namespace

TEST(FsvrTriangulate, MeshesQuietlyAndRunsTheRefinementTest)
{
    SquareInput in;
    FSvrTriangulateIo out{};
    std::string printed;
    // The u switch makes Triangle ask the user's refinement test about triangles, and z numbers
    // everything from 0, which the index arithmetic below needs.
    ASSERT_EQ(Mesh("pqjuenz", in.io, out, &printed), 0);
    EXPECT_EQ(printed, "");
    // A loose lower limit: grading around the conductor must add triangles, but the exact number
    // is not part of the contract.
    EXPECT_GT(out.io.numberoftriangles, 20);
    EXPECT_GT(fsvrTriUnsuitableCalls(), 0);
    // The input record is reachable for the refinement test only while the mesher runs. Afterwards
    // it must be null, or the next call could read a record that no longer exists.
    EXPECT_EQ(fsvrTriInputRecord(), nullptr);
    // The hole is carved: no triangle has its centroid inside the conductor.
    for (int e = 0; e < out.io.numberoftriangles; ++e) {
        double cx = 0, cy = 0;
        for (int a = 0; a < 3; ++a) {
            // The corner's index comes from trianglelist, three per triangle, and selects an x, y
            // pair in pointlist. A third of each corner adds up to the centroid.
            cx += out.io.pointlist[2 * out.io.trianglelist[3 * e + a]] / 3;
            cy += out.io.pointlist[2 * out.io.trianglelist[3 * e + a] + 1] / 3;
        }
        EXPECT_FALSE(cx > 0.45 && cx < 0.55 && cy > 0.45 && cy < 0.55);
    }
    out.io.holelist = nullptr;  // shared with the input
    triIoFree(&out, 0);
}

TEST(FsvrTriangulate, MesherErrorsBecomeCodesAndTheNextCallWorks)
{
    // Static, so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to the plain function pointer in Case. The index 99 is beyond the square's eight
    // vertices.
    static int badTriangle[3] = {0, 1, 99};
    struct Case {
        const char* name;
        const char* switches;
        void (*edit)(FSvrTriangulateIo&);
        const char* mesherText;
    };
    const Case cases[] = {
        {"zero area bound", "pza0", [](FSvrTriangulateIo&) {},
         "Maximum area must be greater than zero"},
        {"refined triangle with a missing vertex", "rz",
         [](FSvrTriangulateIo& io) {
             io.io.trianglelist = badTriangle;
             io.io.numberoftriangles = 1;
             io.io.numberofcorners = 3;
         },
         "invalid vertex index"},
    };
    for (const Case& c : cases) {
        SquareInput in;
        c.edit(in.io);
        FSvrTriangulateIo out{};
        std::string printed;
        // A fault found inside the mesher must come back as a result code. If it ended the
        // process, the rest of the tests would not run.
        EXPECT_EQ(Mesh(c.switches, in.io, out, &printed), FSvrCode::GEOMETRY_ERR) << c.name;
        EXPECT_NE(printed.find(c.mesherText), std::string::npos) << c.name << ": " << printed;
        EXPECT_NE(printed.find("Error: the mesher stopped on its input (bad input)"),
                  std::string::npos)
            << c.name;
        // After a failure the output holds no lists, so the caller has nothing to release.
        EXPECT_EQ(out.io.pointlist, nullptr) << c.name;
        EXPECT_EQ(out.io.trianglelist, nullptr) << c.name;
        // The pointer to the input is cleared on the failing path too, not only after a mesh was
        // made.
        EXPECT_EQ(fsvrTriInputRecord(), nullptr) << c.name;

        // A sound input right after the failure shows that the aborted run left no state behind
        // that upsets the next one.
        SquareInput good;
        FSvrTriangulateIo ok{};
        ASSERT_EQ(Mesh("pqz", good.io, ok, &printed), 0) << c.name;
        EXPECT_GT(ok.io.numberoftriangles, 0);
        ok.io.holelist = nullptr;
        triIoFree(&ok, 0);
    }
}

TEST(FsvrTriangulate, RefusesWhatTheMesherCannotTakeBeforeCallingIt)
{
    struct Case {
        const char* name;
        std::string switches;
        bool nanPoint;
        int32_t code;
    };
    const Case cases[] = {
        {"non-finite coordinate", "pz", true, FSvrCode::GEOMETRY_ERR},
        // The mesher itself recurses without end on such an input.
        {"all vertices identical", "z", false, FSvrCode::GEOMETRY_ERR},
        {"two vertices", "pz", false, FSvrCode::GEOMETRY_ERR},
        {"switches too long", std::string(300, 'q'), false, FSvrCode::USAGE_ERR},
    };
    for (const Case& c : cases) {
        SquareInput in;
        // Element 5 is the y of vertex 2, so a single bad number among sixteen has to be enough
        // for a refusal.
        if (c.nanPoint) in.points[5] = std::nan("");
        // The rows that need special input are picked out by name, so renaming one of them in the
        // table would silently drop its preparation.
        if (std::string(c.name) == "all vertices identical")
            for (double& v : in.points) v = 0.25;
        if (std::string(c.name) == "two vertices") {
            in.io.io.numberofpoints = 2;
            // The segments name vertices up to 7, so they have to go when only two points are
            // left; otherwise the row would also test bad segment indices.
            in.io.io.numberofsegments = 0;
        }
        FSvrTriangulateIo out{};
        std::string printed;
        EXPECT_EQ(Mesh(c.switches.c_str(), in.io, out, &printed), c.code) << c.name;
        // rfind with start position 0 can only match at the very beginning, which makes this a
        // test for the prefix.
        EXPECT_EQ(printed.rfind("Error: ", 0), 0u) << c.name;
        // The count belongs to the latest call and reads 0 after a refusal, even if an earlier
        // test in the same process ran the refinement.
        EXPECT_EQ(fsvrTriUnsuitableCalls(), 0) << c.name;
    }
    FSvrTriangulateIo out{};
    testing::internal::CaptureStdout();
    // A null input record is reported as a code and a message, not dereferenced.
    EXPECT_EQ(fsvrTriangulate("pz", nullptr, &out, nullptr, ""), FSvrCode::GEOMETRY_ERR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: mesher called without its input or output record.\n");
}

// Inputs on which the mesher itself crashed (found by fuzzing): refused or made safe first.
TEST(FsvrTriangulate, InputsThatCrashedTheMesher)
{
    struct Case {
        const char* name;
        const char* switches;
        // Points, segments and holes are flat lists of pairs, while a region takes four numbers.
        // The counts in the record are derived from the vector sizes.
        std::vector<double> points;
        std::vector<int> segments;
        std::vector<double> holes, regions;
        int32_t code;
        // Compared with the whole output, so an empty text demands that a successful call prints
        // nothing.
        const char* message;
    };
    // In the first row the side from (-3.87, 0) to (4.125, 4) passes x = 0 at y of about 1.94,
    // inside the side from (0, 4) to (0, 0), so they cross. The region row holds segments 0-0,
    // -1-1 and 2-(-1), which join no two valid vertices, yet it must mesh without a message. The
    // last rows bracket the size limit: edges 20 orders below the extent are refused, 12 orders
    // are meshed.
    const Case cases[] = {
        {"crossing segments and a hole outside the hull", "pqz",
         {0, 0, -3.87060546875, 0, 4.125, 4, 0, 4}, {0, 1, 1, 2, 2, 3, 3, 0}, {2.0009765625, 0.5}, {},
         FSvrCode::GEOMETRY_ERR, "Error: mesher input has segments that cross.\n"},
        {"segment at a repeated vertex", "pqz",
         {0, 0, 0.015625, 0, 0.015625, 0.015625, 0, 0}, {0, 1, 1, 2, 2, 3}, {0.125, 0}, {},
         FSvrCode::GEOMETRY_ERR, "Error: mesher input has a segment at a repeated vertex.\n"},
        {"region outside the hull of an open graph", "pqz",
         {0.0048828125, 0, 0.015625, 0, 0, 0.00048828125, 0.12548828125, 0.2509765625},
         {0, 0, 0, 2, -1, 1, 0, 3, 2, -1}, {}, {0, 0, 0, 0}, 0, ""},
        {"subnormal coordinate", "-pqjLuenzA",
         {0.03173828125, 0, 0, 0.11376953125, 0, 0, 2.2777672620682159e-308, 3.85986328125},
         {0, 0, 1, 2, 1, 3, 3, 2}, {}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        {"a vertex 1e72 away, refined", "-pqjLuenzA",
         {-0.25048828125, -4.417117872573785e+72, 0, 6.25, 0, 4, 0.001953125, 0},
         {-1, -1, 0, 1, -1, -1, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, 3, 4, 2, 0, 4, 0, 0, 1, 1, 2, 2, 2, -1, 3},
         {}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        {"vertices 1e81 to 1e83 away and holes", "pzQ",
         {5.76729827380537e+83, 10.41552734375, 10.41455078125, -1.993854408381186e+81, -1.993854408381186e+81,
          -5.8984375, -1.993854408381186e+81, -1.9280132838834268e+82, 11.375, 8.0078125, 0.046875, 10.3828125,
          4.125, 5.66552734375, -13.70947265625, 10.41552734375, 10.41552734375, 10.41552734375, 0.10888671875,
          10.375, 0, 0, 0.3564453125, -2.125, 0, 0},
         {}, {0, 0, 0, 0, 0, 0}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        {"a vertex 1.9e53 away, segments from it, unrefined", "pcjzQ",
         {0, 0.51953125, 1.9156194260829055e+53, 0.5009765625, -6.123046875, 4.5, 0, 0, 0, -2.75,
          0.00048828125, 0.00048828125, 0.0078125, 0, 0, 0.00048828125, 0, -11.04345703125, 0.1259765625,
          -1.62451171875, 0.330078125, 0.5, 8.12548828125, 6.7763671875, 6.7763671875, 6.7763671875},
         {1, 3, 10, 3, 0, 2, -1, 1, 3, 3, 3, 3, 3, 1, 3, 10, 9, 3, 3, 1, 3, 14, 14, 14, -1, 10, 0, 8, 1, 0, -1, 2},
         {0, 0, 0, 0, 0, 0}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        // (0.25, 0.5) lies on the segment from (1.5/53, 3/53) to (2, 4), which continues the
        // segment from (0, 0): in conforming mode the mesher made coincident points.
        {"a vertex inside a segment, conforming", "-pqLnez -a0.4330",
         {0, 0, 0, -0.25, 1.5, 16, 2, 4, 0.25, 0.5, 0.028301886792452831, 0.056603773584905648},
         {1, 0, 1, 5, 0, 5, 3, 2, 5, 2, 5, 3}, {}, {}, 0, ""},
        // Every coordinate above 1e-30 of the largest, but edges of 1e-12 in a square 1e31
        // wide: refinement ran up to the point bound. The guard measures the differences along
        // each axis against the extent, wherever the input lies.
        {"a shifted input with edges 43 orders apart", "-pqjLuenzA",
         {1000, 1000, 1e31, 1000, 1e31, 1e31, 1000, 1e31, 1001, 1001, 1001 + 1e-12, 1001, 1001, 1001 + 1e-12},
         {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 4}, {}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        // A triangle of 1e-8 in a square of 1e12: the mesher made one of its vertices twice.
        {"edges 20 orders apart", "pzQ",
         {0, 0, 1e12, 0, 1e12, 1e12, 0, 1e12, 1, 1, 1 + 1e-8, 1, 1, 1 + 1e-8},
         {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 4}, {}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input coordinates span too many orders of magnitude.\n"},
        // Edges 1e-3 in a square of 1e9, far from the origin: meshed.
        {"a shifted input with edges 12 orders apart", "-pqjLuenzA",
         {1e6, 1e6, 1e9, 1e6, 1e9, 1e9, 1e6, 1e9, 1e6 + 1, 1e6 + 1, 1e6 + 1.001, 1e6 + 1, 1e6 + 1, 1e6 + 1.001},
         {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 4}, {}, {}, 0, ""},
        {"a repeated vertex inside a segment", "pqz",
         {0, 0, 2, 0, 1, 0, 1, 0, 1, 1}, {0, 1, 1, 4, 4, 0}, {}, {}, FSvrCode::GEOMETRY_ERR,
         "Error: mesher input has a segment at a repeated vertex.\n"},
    };
    for (const Case& c : cases) {
        // Copied because the table is const while the record takes pointers to writable data; the
        // copies also give each row fresh lists.
        std::vector<double> points = c.points, holes = c.holes, regions = c.regions;
        std::vector<int> segments = c.segments;
        std::vector<int> markers(points.size() / 2, 1), segMarkers(segments.size() / 2, 1);
        FSvrTriangulateIo in{};
        in.io.pointlist = points.data();
        in.io.pointmarkerlist = markers.data();
        in.io.numberofpoints = static_cast<int>(points.size() / 2);
        in.io.segmentlist = segments.data();
        in.io.segmentmarkerlist = segMarkers.data();
        in.io.numberofsegments = static_cast<int>(segments.size() / 2);
        // A row without holes passes a null pointer with a count of 0; regions are treated the
        // same way.
        in.io.holelist = holes.empty() ? nullptr : holes.data();
        in.io.numberofholes = static_cast<int>(holes.size() / 2);
        in.io.regionlist = regions.empty() ? nullptr : regions.data();
        in.io.numberofregions = static_cast<int>(regions.size() / 4);
        FSvrTriangulateIo out{};
        std::string printed;
        EXPECT_EQ(Mesh(c.switches, in, out, &printed), c.code) << c.name;
        EXPECT_EQ(printed, c.message) << c.name;
        // A mesh made has no edge of zero length.
        for (int t = 0; t < out.io.numberoftriangles; ++t)
            for (int e = 0; e < 3; ++e) {
                // Side e runs from corner e to the next, and the modulo leads the third side back
                // to the first corner. A refused input leaves zero triangles, so the loop body
                // does not run for it.
                const double* p = out.io.pointlist + 2 * out.io.trianglelist[3 * t + e];
                const double* q = out.io.pointlist + 2 * out.io.trianglelist[3 * t + (e + 1) % 3];
                EXPECT_TRUE(p[0] != q[0] || p[1] != q[1]) << c.name << ": triangle " << t;
            }
        // The caller's record is given back as it was handed over.
        EXPECT_EQ(in.io.segmentlist, segments.data()) << c.name;
        EXPECT_EQ(in.io.numberofsegments, static_cast<int>(segments.size() / 2)) << c.name;
        // The output shares these two lists with the input, where they are vector storage. They
        // are detached before the release so that free never sees them.
        out.io.holelist = nullptr;
        out.io.regionlist = nullptr;
        triIoFree(&out, 0);
    }
}

TEST(FsvrTriangulate, LogFileTakesTheMesherOutputInsteadOfTheConsole)
{
    orvtest::TempDir dir;
    const std::string log = dir.File("mesh.log");
    SquareInput in;
    FSvrTriangulateIo out{};
    std::string printed;
    ASSERT_EQ(Mesh("pqz", in.io, out, &printed, log.c_str()), 0);
    EXPECT_EQ(printed, "");
    const std::string text = orvtest::ReadFile(log);
    // The logged switches are those passed in, followed by an S: Triangle reads its limit on added
    // points after that letter, and the call appends it itself.
    EXPECT_EQ(text.rfind("Triangle switches: pqzS", 0), 0u) << text;
    EXPECT_GT(text.size(), 100u);
    out.io.holelist = nullptr;
    triIoFree(&out, 0);

    FSvrTriangulateIo none{};
    // The log's directory does not exist, so the call is refused. The error goes to the console
    // because there is no log to take it, and the output record needs no release.
    EXPECT_EQ(Mesh("pqz", in.io, none, &printed, dir.File("no/such/dir/x.log").c_str()),
              FSvrCode::FOPEN_ERR);
    EXPECT_EQ(printed, "Error: Cannot open mesh log file in fsvrTriangulate.\n");
}

// A refinement that would never end, or that grades a sliver over the whole domain, stops at the
// Steiner bound and is refused.
TEST(FsvrTriangulate, SteinerBoundStopsRunawayRefinement)
{
    SquareInput square;
    // Two boundary segments meeting at an angle of about 1e-3 degrees: quality refinement fills the
    // domain with some 270,000 points graded from the wedge's tip.
    FSvrTriangulateIo wedge{};
    std::vector<double> wedgePoints{0, 8.0078125, 2.12353515625, 0, 0.0078125, 0.03125, 0.0078125, 0};
    // Segments 2-0 and 3-0 both end in vertex 0 and come from points with the same x, only 0.03125
    // apart, which makes the narrow wedge. No marker lists are given; Triangle accepts null for
    // them.
    std::vector<int> wedgeSegments{2, 0, 0, 1, 1, 2, 2, 3, 3, 0};
    wedge.io.pointlist = wedgePoints.data();
    wedge.io.numberofpoints = 4;
    wedge.io.segmentlist = wedgeSegments.data();
    wedge.io.numberofsegments = 5;
    const struct {
        // A bound of 1e-7 on an area of nearly 1 asks for about ten million triangles, far more
        // than 100000 added points can give.
        const char* name;
        const char* switches;
        FSvrTriangulateIo* in;
    } cases[] = {{"tiny area bound", "pqza0.0000001", &square.io},
                 {"sliver wedge", "-pqjLuenzA", &wedge}};
    for (const auto& c : cases) {
        // Names the row in the message of each check that fails inside the loop.
        SCOPED_TRACE(c.name);
        FSvrTriangulateIo out{};
        std::string printed;
        // Running into the bound has its own code, INVALID_MESH, so a caller can tell it from
        // input refused with GEOMETRY_ERR.
        EXPECT_EQ(Mesh(c.switches, *c.in, out, &printed), FSvrCode::INVALID_MESH);
        EXPECT_EQ(printed, "Error: mesh refinement stopped at 100000 added points.\n");
        // The partly refined mesh is discarded, so again there is nothing to free.
        EXPECT_EQ(out.io.pointlist, nullptr);
    }
}

TEST(TriIo, FreeKeepsSharedListsUnlessAskedAndCanRunTwice)
{
    FSvrTriangulateIo rec{};
    // Real heap blocks are needed here because triIoFree releases what it finds. Two points take
    // four doubles, one hole two and one box eight.
    rec.io.pointlist = static_cast<double*>(std::malloc(4 * sizeof(double)));
    rec.io.numberofpoints = 2;
    rec.io.holelist = static_cast<double*>(std::malloc(2 * sizeof(double)));
    rec.io.numberofholes = 1;
    rec.boxlist = static_cast<double*>(std::malloc(8 * sizeof(double)));
    rec.numberofboxes = 1;
    rec.boxflag = 1;
    triIoFree(&rec, 0);
    EXPECT_EQ(rec.io.pointlist, nullptr);
    // Flag 0 keeps the pointer to the hole list but resets its count, while the box list is
    // released in either case. Whoever still owns the holes must therefore remember their number
    // elsewhere.
    EXPECT_NE(rec.io.holelist, nullptr);
    EXPECT_EQ(rec.io.numberofholes, 0);
    EXPECT_EQ(rec.boxlist, nullptr);
    EXPECT_EQ(rec.boxflag, 0);
    triIoFree(&rec, 0);  // freeing again is harmless
    // The hole list is released now although its count is already 0: the pointer decides, not the
    // count.
    triIoFree(&rec, 1);
    EXPECT_EQ(rec.io.holelist, nullptr);
    // Called last, when the record no longer holds a list that resetting it could lose.
    EXPECT_EQ(triIoInit(&rec), 0);
}

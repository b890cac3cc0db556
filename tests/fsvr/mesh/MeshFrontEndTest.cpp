// The mesh front end: switches, the cleaned input and its ".g" file, the mesh files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fsvr/core/FSvrCodes.h"
#include "fsvr/mesh/TriMeshFrontEnd.h"

using namespace ORV;

namespace {

// Sets an environment variable for the scope and puts the old state back.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old text is copied into mOld before
    // setenv runs, because the pointer from getenv may not stay valid once the environment
    // changes.
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (mHad) mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was set to an empty string comes back as empty, and one that was absent is
    // removed again; mHad tells the two apart. Nested guards on one name unwind in reverse order,
    // so each restores what the one outside it had set.
    ~ScopedEnv()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests here pass string
    // literals.
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

}  // namespace

TEST(TriMeshFrontEnd, SwitchesFromTheEdgeLengthOrTheEnvironment)
{
    // Cleared first, so that the switches below come from the edge length even if the shell
    // running the tests has the variable set.
    ScopedEnv clear("ORV_MTRI_SWITCHES", nullptr);
    char sw[FSVR_MESH_SWITCH_SIZE];
    ASSERT_EQ(triMeshSwitches(sw, 2.0), 0);
    // The number after -a is the area of an equilateral triangle with the given side: sqrt(3) / 4
    // * 2.0^2 = 1.7321 to four decimals.
    EXPECT_STREQ(sw, "-pqLnez -a1.7321  ");
    struct Case {
        const char* name;
        const char* env;
        double length;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"zero edge length", nullptr, 0.0, FSvrCode::USAGE_ERR,
         "Error: [TriMeshLib] Mesh density must be larger than 0.\n"},
        {"switches without e", "pnzq", 1.0, FSvrCode::USAGE_ERR,
         "Error: [TriMeshLib] Switches pnez must be included.\n"},
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop; a null entry leaves the variable unset, so that row is
        // judged by its edge length alone.
        ScopedEnv env("ORV_MTRI_SWITCHES", c.env);
        testing::internal::CaptureStdout();
        EXPECT_EQ(triMeshSwitches(sw, c.length), c.code) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.name;
    }
    // A longer value is cut to 255 characters: the letters behind the cut are lost.
    ScopedEnv env("ORV_MTRI_SWITCHES", std::string(400, 'p').append("nez").c_str());
    testing::internal::CaptureStdout();
    // The 255 characters kept are all p, so n, e and z are missing and the switches are refused,
    // although the full text held them.
    EXPECT_EQ(triMeshSwitches(sw, 1.0), FSvrCode::USAGE_ERR);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(sw).size(), 255u);
}

TEST(TriMeshFrontEnd, OverrideSkipsTheChecks)
{
    orvtest::TempDir dir;
    std::vector<acisNode> p(4);
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) p[i].x = xy[i][0], p[i].y = xy[i][1];
    std::vector<acisEdge> s(4);
    // The modulo closes the outline: the last segment runs from node 3 back to node 0.
    for (int i = 0; i < 4; ++i) s[i].node1 = i, s[i].node2 = (i + 1) % 4;
    // Both arrays only point into the vectors, which must therefore stay alive and unresized while
    // they are used.
    const acisNodeArray pa{4, p.data()};
    const acisEdgeArray sa{4, s.data()};
    FSvrTriangulateIo in{};
    // Given a name ending in .geo, the call leaves its text copy in square.g, which is read back
    // next.
    ASSERT_EQ(triMeshBuildInput(&pa, &sa, &in, dir.File("square.geo").c_str()), 0);
    EXPECT_EQ(orvtest::ReadFile(dir.File("square.g")),
              "4\n0 0.000000 0.000000 0.000000\n1 1.000000 0.000000 0.000000\n"
              "2 1.000000 1.000000 0.000000\n3 0.000000 1.000000 0.000000\n"
              "4\n0 0 1\n1 1 2\n2 2 3\n3 3 0\n");
    FSvrTriangulateIo out{};
    // Edge length 0 would be refused; the override text is taken as it stands.
    ASSERT_EQ(triMeshGenerate(&in, &out, 0.0, nullptr, "pzen"), 0);
    // The override has neither q nor a, so no points are added: four corners give two triangles,
    // and four sides plus one diagonal give five edges.
    EXPECT_EQ(out.io.numberoftriangles, 2);
    EXPECT_EQ(out.io.numberofedges, 5);
    ASSERT_EQ(triMeshWriteFiles(&out, dir.File("square.msh").c_str()), 0);
    EXPECT_FALSE(orvtest::FileExists(dir.File("square.1.node")));
    // Flag 0 leaves the hole list alone, because the mesher's output shares that pointer with its
    // input. The input is then freed with flag 1, so a shared list is released once.
    triIoFree(&out, 0);
    triIoFree(&in, 1);
}

// Two triangles sharing a side: the shared side has one number and marker 0, the four outer
// sides -1.
TEST(TriMeshFrontEnd, MeshFileNumbersSharedSidesOnce)
{
    orvtest::TempDir dir;
    // These lists are local arrays, not heap blocks, so the record built from them must not be
    // passed to triIoFree.
    double points[] = {0, 0, 1, 0, 1, 1, 0, 1};
    int triangles[] = {0, 1, 2, 0, 2, 3};
    // Entry k of a triangle names the neighbour across the side opposite its corner k, with -1 for
    // none. Triangle 0 (0, 1, 2) meets triangle 1 over side 2-0, opposite its second corner, hence
    // the 1 in second place.
    int neighbours[] = {-1, 1, -1, -1, -1, 0};
    int edges[] = {0, 1, 1, 2, 2, 0, 2, 3, 3, 0};
    int markers[] = {1, 1, 1, 1};
    FSvrTriangulateIo mesh{};
    mesh.io.pointlist = points;
    mesh.io.pointmarkerlist = markers;
    mesh.io.numberofpoints = 4;
    mesh.io.trianglelist = triangles;
    mesh.io.numberoftriangles = 2;
    mesh.io.numberofcorners = 3;
    mesh.io.neighborlist = neighbours;
    mesh.io.edgelist = edges;
    mesh.io.numberofedges = 5;
    ScopedEnv files("ORV_TRIANGLE_MESH_FILES", "1");
    ScopedEnv matlab("ORV_MATLAB_MESH_FILE", "");
    ASSERT_EQ(triMeshWriteFiles(&mesh, dir.File("two.msh").c_str()), 0);
    // After its corners, a triangle lists its sides in the order first-second, second-third,
    // third-first. Triangle 1 (0 2 3) has "1 3 4": side 1 is the shared 2-0, side 3 is 2-3 and
    // side 4 is 3-0. The numbers are given triangle by triangle, starting opposite the first
    // corner, so they differ from the positions in edgelist.
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.msh")),
              "4\n0.000000 0.000000\n1.000000 0.000000\n1.000000 1.000000\n0.000000 1.000000\n"
              "2\n0 1 2 2 0 1 \n0 2 3 1 3 4 \n"
              "5\n1 2 -1\n2 0 0\n0 1 -1\n2 3 -1\n3 0 -1\n");
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.1.ele")), "2 3 0\n0 0 1 2 \n1 0 2 3 \n");
    // The prefix is the 8 characters of the header line plus the 19 of the first point's index and
    // coordinates; later columns are left unchecked.
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.1.node")).substr(0, 27), "4 2 0 1\n0 0.000000 0.000000");
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.1.poly")).substr(0, 8), "4 2 0 1\n");
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.1.edge")).substr(0, 4), "5 1\n");
    EXPECT_EQ(orvtest::ReadFile(dir.File("two.mesh")).substr(0, 4), "4 2\n");

    testing::internal::CaptureStdout();
    // The directory no/dir does not exist in the fresh temporary directory, so opening the mesh
    // file fails and the call reports it by code and message.
    EXPECT_EQ(triMeshWriteFiles(&mesh, dir.File("no/dir/two.msh").c_str()), FSvrCode::FOPEN_ERR);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: [TriMeshLib] Cannot open file"),
              std::string::npos);
}

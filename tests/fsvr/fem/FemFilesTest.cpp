// The solver's geometry and mesh in the mesher's text formats, only under the names given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "common/TempDir.h"
#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

// The conductor's bottom face at 0.5 lies on the boundary between the two permittivities, and with
// planes above and below no air is added, so the section has one hole and two material regions.
Section Stripline()
{
    Section s;
    s.top = s.back = true;
    s.layers = {{0.5, 4.0, 0.0}, {0.5, 3.0, 0.0}};
    s.traces = {{-0.25, 0.2, 0.5, 0.1, 1}};
    return s;
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST(FemFiles, PolyFileHoldsTheGraphHolesAndRegions)
{
    orvtest::TempDir dir;
    FemRun run(Stripline());
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.fem.CloseGeometry(), 0);
    // Only what follows the last dot is replaced: cross.section.in is written as
    // cross.section.poly.
    ASSERT_EQ(run.fem.WritePolyFile(dir.File("cross.section.in").c_str()), 0);
    const std::string text = orvtest::ReadFile(dir.File("cross.section.poly"));
    const std::size_t np = run.fem.Points().size(), ns = run.fem.Segments().size();
    EXPECT_EQ(FirstLine(text), std::to_string(np) + " 2 0 1");
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // Each of the four blocks (points, segments, holes, regions) opens with its own count line, so
    // the hole count sits at index 2 + np + ns and, one hole line later, the region count at 4 +
    // np + ns.
    ASSERT_EQ(lines.size(), 1 + np + 1 + ns + 1 + 1 + 1 + 2);  // one hole, two regions
    EXPECT_EQ(lines[1 + np], std::to_string(ns) + " 1");
    EXPECT_EQ(lines[2 + np + ns], "1");
    EXPECT_EQ(lines[4 + np + ns], "2");

    testing::internal::CaptureStdout();
    EXPECT_EQ(run.fem.WritePolyFile(dir.File("nodot").c_str()), FSvrCode::USAGE_ERR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File name is in error \n");
}

TEST(FemFiles, MeshFilesWithOrWithoutCountLines)
{
    orvtest::TempDir dir;
    FemRun run(Stripline());
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const int np = run.fem.MesherOutput().io.numberofpoints;
    const int nt = run.fem.MesherOutput().io.numberoftriangles;
    ASSERT_EQ(run.fem.WriteMeshFiles(dir.File("m").c_str()), 0);
    EXPECT_EQ(FirstLine(orvtest::ReadFile(dir.File("m.node"))), std::to_string(np) + " 2 0 1");
    EXPECT_EQ(FirstLine(orvtest::ReadFile(dir.File("m.ele"))), std::to_string(nt) + " 3 0");
    EXPECT_EQ(FirstLine(orvtest::ReadFile(dir.File("m.part"))), std::to_string(nt) + " 1");

    // While this variable is set, the files begin directly with record 0 instead of a count line.
    setenv("ORV_FEM_SOLUTION_DISPLAY", "", 1);
    ASSERT_EQ(run.fem.WriteMeshFiles(dir.File("d").c_str()), 0);
    unsetenv("ORV_FEM_SOLUTION_DISPLAY");
    // rfind from position 0 matches only at the very start, so a count line such as "250 2 0 1"
    // would not pass.
    EXPECT_EQ(orvtest::ReadFile(dir.File("d.node")).rfind("0 ", 0), 0u);
    EXPECT_EQ(orvtest::ReadFile(dir.File("d.ele")).rfind("0 ", 0), 0u);
    // A null name counts as success, not as a usage error.
    EXPECT_EQ(run.fem.WriteMeshFiles(nullptr), 0);
}

// Test helpers over FemRun.
#pragma once

#include <gtest/gtest.h>

#include "fsvr/fem/FemRun.h"

namespace femtest {

// C of a single line and of its vacuum copy (pF/cm), solved in one run; minAir in metres.
struct LineCaps {
    double c = 0.0, c0 = 0.0;
    double eeff() const { return c / c0; }
};
inline LineCaps SolveLine(const Section& s, double minAir = 0.0)
{
    FemRun run(s);
    run.root->settings->minAirHeight = minAir;
    LineCaps caps;
    EXPECT_EQ(run.Hand(), 0);
    EXPECT_EQ(run.Solve(), 0);
    caps.c = run.C().at(0);
    std::vector<double> vacuum;
    EXPECT_EQ(run.SolveVacuum(vacuum), 0);
    caps.c0 = vacuum.at(0);
    return caps;
}

// A mesh record over the caller's arrays (three corners per triangle).
inline FSvrTriangulateIo MeshRecord(std::vector<double>& points, std::vector<int>& markers,
                                    std::vector<int>& triangles)
{
    FSvrTriangulateIo mesh{};
    mesh.io.pointlist = points.data();
    mesh.io.pointmarkerlist = markers.data();
    mesh.io.numberofpoints = static_cast<int>(markers.size());
    mesh.io.trianglelist = triangles.data();
    mesh.io.numberoftriangles = static_cast<int>(triangles.size() / 3);
    mesh.io.numberofcorners = 3;
    return mesh;
}

// Characteristic impedance (ohm) and effective permittivity of a single line from C and C0 in
// pF/cm.
inline double Z0(double c, double c0) { return 1.0 / (kC0 * std::sqrt(c * c0) * 1e-10); }

}  // namespace femtest

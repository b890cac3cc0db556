// A small mesh front end around the mesher: switches from a target edge length, mesher input
// from a cleaned planar geometry (also written to a ".g" file), the mesher run, and the mesh
// written to a mesh file of its own and, when asked through the environment, to the mesher's
// text formats and a Matlab file. Its messages carry "Error: [TriMeshLib] "; every failure
// returns a result code.
#pragma once

#include <cstdint>

#include "fsvr/mesh/AcisRecords.h"
#include "fsvr/mesh/FSvrTriangulateIo.h"

namespace ORV {

// Writes into buf (FSVR_MESH_SWITCH_SIZE characters) the value of "ORV_MTRI_SWITCHES" when it is
// set (cut to 255 characters), else "-pqLnez -a%-8.4f" with the area of an equilateral triangle of
// the edge length. The letters p, n, e and z must occur. 0, or the code of triMeshError (3 for a
// zero area, 1 for a missing letter).
int32_t triMeshSwitches(char* buf, double edgeLength);

// Runs the mesher on in into out (whose lists are nulled first) with the override switches, or
// with those of triMeshSwitches; no mesher log. vorout is not read.
int32_t triMeshGenerate(FSvrTriangulateIo* in, FSvrTriangulateIo* out, double edgeLength,
                        FSvrTriangulateIo* vorout, const char* switchOverride);

// Cleans the geometry (EFEMEdgeGeneration) into the input record (points with zero markers and
// segments, no holes or regions; new lists) and writes it to the path with everything from its
// last "." replaced by ".g" (appended without a "."; at most 255 characters).
int32_t triMeshBuildInput(const acisNodeArray* points, const acisEdgeArray* segments,
                          FSvrTriangulateIo* in, const char* path);

// Writes the mesh file at path; with "ORV_TRIANGLE_MESH_FILES" set also the ".1.poly", ".1.ele",
// ".1.node" and ".1.edge" files and with "ORV_MATLAB_MESH_FILE" the ".mesh" file, named from the
// path up to its last ".". The mesh file needs the record's neighbour list.
int32_t triMeshWriteFiles(const FSvrTriangulateIo* out, const char* path);

// Prints "Error: [TriMeshLib] " and the text of the code (1 switches missing, 2 file, 3 mesh
// density, 4 input geometry, others unknown) and returns the result code for it (USAGE_ERR,
// FOPEN_ERR, USAGE_ERR, GEOMETRY_ERR, ERROR).
int32_t triMeshError(int code, const char* text);

}  // namespace ORV

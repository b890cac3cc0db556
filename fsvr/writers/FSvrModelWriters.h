// The two model texts of a solve: the W-element table model (".tab") over every frequency point
// and the RLGC model (".rlc") from the two points of an RLGC result. Values are written in SI
// units per metre from the records' per-centimetre units (G per hertz), lower triangles only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// The W-element table model of count points (frequencies in Hz) named name: the model card and
// the L, C, R and G tables, each with the DC matrix of point 0; with two or more points L and C
// carry the last point as INFINITY and the points 1 to count - 1 as data, with one point every
// table's data is point 0. zeroDcConductance writes the G table's DC matrix as zeros. Blanks and
// control characters of the name become "_". False (text empty) when there is no point, a point
// or frequency is missing, or the points differ in order.
bool fsvrWriteTableModel(std::string& text, int32_t count, FSvrRlgc* const* points,
                         const double* freqs, const char* name, bool zeroDcConductance = false);

// The RLGC model from the low set (1 Hz: C, DC R, G per hertz) and the high set (at f: external
// L, R) named name: Lo, Co, Ro, Go (zeros), Rs = R(f) / sqrt(f) and Gd. False (text empty) for a
// missing set, sets of different order or f <= 0.
bool fsvrWriteRlgcModel(std::string& text, double f, const FSvrRlgc* low, const FSvrRlgc* high,
                        const char* name);

// "dd-mm-yyyy hh:mm:ss" of the local time now, the hour on the 24-hour clock (00 to 23).
std::string fsvrGeneratedDate();
// The same of the local time at when.
std::string fsvrGeneratedDate(std::time_t when);

}  // namespace ORV

// The ranges of the values a buffer is simulated with: beyond them a value is a fault of the file
// (a unit left out, "C_comp 2" for 2 pF, or a table written by a broken tool), not a buffer.
#pragma once

#include <string>

namespace ORV {

struct TIbsRange {
    double lo, hi;
    bool loOpen;       // lo itself is outside
    const char* text;  // "from 0 F to 1e-6 F"
    constexpr bool Holds(double v) const { return (loOpen ? v > lo : v >= lo) && v <= hi; }
};

// Supplies of tens of volts, tables to twice the supply.
inline constexpr TIbsRange kIbsVoltage{-1e3, 1e3, false, "from -1000 V to 1000 V"};
// Strong drivers give a tenth of an ampere, clamp tables a few amperes at their ends.
inline constexpr TIbsRange kIbsCurrent{-1e6, 1e6, false, "from -1e6 A to 1e6 A"};
// Waveform and pulse-table times, delays: nanoseconds.
inline constexpr TIbsRange kIbsTime{-1.0, 1.0, false, "from -1 s to 1 s"};
inline constexpr TIbsRange kIbsDelay{0.0, 1.0, false, "from 0 s to 1 s"};
// Die, fixture and package capacitances: picofarads.
inline constexpr TIbsRange kIbsCapacitance{0.0, 1e-6, false, "from 0 F to 1e-6 F"};
inline constexpr TIbsRange kIbsInductance{0.0, 1e-3, false, "from 0 H to 1e-3 H"};
// A load the buffer drives (R_fixture, R_load), and a series resistance (R_dut).
inline constexpr TIbsRange kIbsLoad{1e-3, 1e9, false, "from 0.001 ohm to 1e9 ohm"};
inline constexpr TIbsRange kIbsSeries{0.0, 1e9, false, "from 0 ohm to 1e9 ohm"};
// [Ramp]: the 20-80 % swing and its time, both positive.
inline constexpr TIbsRange kIbsSwing{0.0, 1e3, true, "above 0 V and at most 1000 V"};
inline constexpr TIbsRange kIbsSlewTime{0.0, 1.0, true, "above 0 s and at most 1 s"};
// The steepest I-V table: real ones reach a few hundred siemens in a clamp's knee.
inline constexpr double kIbsSteepest = 1e9;

// The ranges of a table's first column and of its typ, min and max columns, and what they are.
struct TIbsColumns {
    const TIbsRange* x;
    const char* xName;
    const TIbsRange* y;
    const char* yName;
};

// Of a table keyword (normal form); null ranges for the tables the buffer does not read.
TIbsColumns ibsColumnsOf(const std::string& tableKey);

} // namespace ORV

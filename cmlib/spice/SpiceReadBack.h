// Read-back of a SPICE run's result: its differential output on the samples of a block.
#pragma once

#include <string>

namespace ORV {

// Reads the result file at path (a .tr0 file when hspice, else a raw file) and puts its output
// on the n samples of x at times i * dt, linear between the result's points: the column "vout"
// (or "v(vout)"), else v(outp) - v(outn). False, x unchanged, when there are no samples, the
// file cannot be read, holds no output or does not cover the block with increasing times (the
// last two logged as errors), or dt is no positive number.
bool gReadSpiceResult(const std::string& path, bool hspice, double dt, double* x, int n);

} // namespace ORV

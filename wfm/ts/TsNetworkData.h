// The network data of a Touchstone file: the shape of its matrices and its points, one matrix
// per frequency.
#pragma once

#include <string>
#include <vector>

#include "wfm/core/WfmAlloc.h"
#include "wfm/ts/TsHeader.h"
#include "wfm/ts/TsTokens.h"

namespace ORV {

// The most and the fewest tokens of the lines.
void tsTokenRange(const std::vector<TTsLine>& lines, int& maxTokens, int& minTokens);

// Matrix shape from the tokens per line when neither the name nor the file gives the port
// count: N*N pairs make an N-port, other counts a column of that many rows. False when the lines
// differ in length or give no shape.
bool tsShapeFromTokens(int maxTokens, int minTokens, int& rows, int& cols);

// The network data as one matrix per frequency (frequencies in Hz into freqs). False (refusal
// set) for a point that ends early, values left over behind a point or a version 1 line that
// starts no point; a two-port file's noise block ends the data.
bool tsReadPoints(const std::string& path, const std::vector<TTsLine>& lines, const TTsHeader& h, int rows,
                  int cols, TMemMgr* mgr, std::vector<TCplxMatrix>& items, std::vector<double>& freqs,
                  std::string& refusal);

}  // namespace ORV

// The noise data of a Touchstone two-port file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wfm/ts/TsTokens.h"

namespace ORV {

// The noise data of a version 1 two-port file from line li to the end: 5 finite values a line
// (frequency, minimum noise figure, reflection magnitude and angle, effective noise resistance),
// the frequencies (times unit, in Hz) going up. They are checked, not kept. False (refusal set)
// otherwise.
bool tsNoiseBlock(const std::string& path, const std::vector<TTsLine>& lines, std::size_t li, double unit,
                  std::string& refusal);

}  // namespace ORV

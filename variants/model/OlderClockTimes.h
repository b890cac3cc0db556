// The clock times that the older build's model writes after its chain has treated a block.
#pragma once

namespace ORV {

// One clock time per sample: clockTimes[i] = (i - 0.5) dt + t for i = 0 .. count - 1, then t
// grows by count dt. The count entries fill the host's array of count samples, so no -1 end
// mark follows them.
void gOlderClockTimes(double* clockTimes, int count, double dt, double& t);

}  // namespace ORV

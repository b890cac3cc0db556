#include "variants/model/OlderClockTimes.h"

namespace ORV {

void gOlderClockTimes(double* clockTimes, int count, double dt, double& t)
{
    if (!clockTimes || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        clockTimes[i] = (double(i) - 0.5) * dt + t;
    t += double(count) * dt;
}

}  // namespace ORV

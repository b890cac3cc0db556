// Time stamps and process CPU time.
#pragma once

#include <string>

namespace ORV {

// "20YYMMDDhhmmss" of the current local date and time (one clock reading).
std::string gGetTimeStamp();
// The same for a given time (seconds since the epoch).
std::string gGetTimeStamp(long long epochSeconds);
// Kernel plus user CPU time of the process in seconds; throws a heap TException
// "gGetCPUTime: GetProcessTimes() failed" when the platform cannot report it.
double gGetCPUTime();

}  // namespace ORV

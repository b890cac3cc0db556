/*
 * Formats local time as a 14-digit stamp and reports process CPU time, both on top of the os
 * layer. A failed time conversion yields a fixed stamp, while a failed CPU query throws.
 */
#include "foundation/TimeUtil.h"

#include <cstdio>
#include <ctime>

#include "foundation/TException.h"
#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

std::string TwoDigits(int v)
{
    // Reduces to 0..99 even for negative input: 2024 gives 24, and -1 gives 99.
    v = ((v % 100) + 100) % 100;
    return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
}

}  // namespace

std::string gGetTimeStamp(long long epochSeconds)
{
    std::tm tm{};
    if (!os::LocalTime(static_cast<std::time_t>(epochSeconds), tm))
        return std::string("20000000000000");
    return "20" + TwoDigits(tm.tm_year + 1900) + TwoDigits(tm.tm_mon + 1) + TwoDigits(tm.tm_mday) +
           TwoDigits(tm.tm_hour) + TwoDigits(tm.tm_min) + TwoDigits(tm.tm_sec);
}

std::string gGetTimeStamp()
{
    return gGetTimeStamp(static_cast<long long>(std::time(nullptr)));
}

double gGetCPUTime()
{
    double seconds = 0.0;
    if (!os::CpuSeconds(seconds)) {
        TException* e = new TException("gGetCPUTime: GetProcessTimes() failed", "N/A", -1);
        e->SetLocation("ZevUdozed", 154);
        // Thrown as a pointer, so handlers must catch TException*.
        throw e;
    }
    return seconds;
}

}  // namespace ORV

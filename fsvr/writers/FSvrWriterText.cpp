/*
 * Shared helpers for the model writers: the date stamp and header that open a text, and the
 * completeness check that runs before any matrix entry is read.
 */
#include "fsvr/writers/FSvrWriterText.h"

#include <ctime>

#include "foundation/StrUtil.h"
#include "fsvr/writers/FSvrModelWriters.h"

namespace ORV {

const char* const kFSvrStarLine = "******************************************************\n";

std::string fsvrGeneratedDate(std::time_t when)
{
    std::tm local{};
    char buf[64] = "";
    // If the local time cannot be formed, buf stays empty and so does the returned date.
    if (localtime_r(&when, &local)) std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M:%S", &local);
    return buf;
}

std::string fsvrGeneratedDate() { return fsvrGeneratedDate(std::time(nullptr)); }

std::string fsvrModelHeader()
{
    return std::string(kFSvrStarLine) + "*\n* T-LINE MODEL BY Orvane's Quandor VER.2016.01\n" +
           "*\n* GENERATED on " + fsvrGeneratedDate() + "\n*\n";
}

bool fsvrRlgcComplete(const FSvrRlgc* set, int32_t n)
{
    // The order must match before the loop, which reads n row pointers from each matrix.
    if (!set || set->n != n || n < 1 || !set->R || !set->L || !set->G || !set->C) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!set->R[i] || !set->L[i] || !set->G[i] || !set->C[i]) return false;
    return true;
}

}  // namespace ORV

// Pieces of text shared by the two model writers.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "fsvr/core/FSvrRecords.h"

namespace ORV {

// The 54-star line with its line end.
extern const char* const kFSvrStarLine;

// The first lines of both model texts: stars, the version line and the GENERATED line.
std::string fsvrModelHeader();

// Appends a lower triangle of order n row by row: each row starts with rowStart, entry (i, j) is
// value(i, j) printf'ed with entryFormat (a "%e"-style format of one double, "C" locale), each row
// ends with "\n".
template <class Value>
void fsvrAppendLowerTriangle(std::string& text, int32_t n, const char* rowStart,
                             const char* entryFormat, Value value)
{
    for (int32_t i = 0; i < n; ++i) {
        text += rowStart;
        for (int32_t j = 0; j <= i; ++j) text += gFormat(entryFormat, static_cast<double>(value(i, j)));
        text += '\n';
    }
}

// Whether the record has order n and all four matrices.
bool fsvrRlgcComplete(const FSvrRlgc* set, int32_t n);

}  // namespace ORV

// Text ordering for cmSort over arrays of text pointers.
#pragma once

namespace ORV {

// p and q point to text pointers: -1, 0 or 1 as the texts compare byte by byte as unsigned
// characters up to the terminator.
int cmCompareText(const void* p, const void* q);

} // namespace ORV

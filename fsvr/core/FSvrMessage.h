// The field solver's console sink, its session status texts and bounded text copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ORV {

// printf-like sink to standard output (flushed after every message). A format without "%" is
// written as it stands; otherwise it is formatted into a 2048-byte buffer (at most 2047
// characters, longer texts are cut) and the result is written unchanged, so a "%" that came from
// an argument is never interpreted again. No line end is added. Returns the characters written.
// Outside text (paths, names, mesher output) must always be an argument of "%s", never the format.
int fsvrMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While copy is set (not null), every message is also appended to it, from whichever thread, until
// it holds 64 KiB (the entry keeps the text of the solve in progress). Null stops the copying.
void fsvrSetMessageCopy(std::string* copy);

// Writes "-W- text" (status -2) or "-I- text" (any other status) into buf, cut to size - 1
// characters; returns the characters written. Does not store the status.
int32_t fsvrStatusMessage(char* buf, std::size_t size, int32_t status, const char* text);
template <std::size_t N>
int32_t fsvrStatusMessage(char (&buf)[N], int32_t status, const char* text)
{
    return fsvrStatusMessage(buf, N, status, text);
}

// Copies src (null: empty) into the fixed text dst of size characters, always terminated. A text
// that does not fit is cut to size - 1 characters and a warning naming `what` is printed through
// fsvrMessage. Returns true when the text was cut.
bool fsvrCopyText(char* dst, std::size_t size, const char* src, const char* what);
template <std::size_t N>
bool fsvrCopyText(char (&dst)[N], const char* src, const char* what)
{
    return fsvrCopyText(dst, N, src, what);
}

}  // namespace ORV

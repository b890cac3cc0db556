/*
 * Formats messages, writes them to standard output and, while a copy string is set, appends them
 * to it as well. The copy pointer is shared by all threads and guarded by one lock. The bounded
 * text copy reports its cuts through the same message path.
 */
#include "fsvr/core/FSvrMessage.h"

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ORV {

namespace {

// Held for the pointer change and for each append, so once fsvrSetMessageCopy has returned, no
// message is still being added to the previous string.
std::mutex gCopyLock;
std::string* gCopy = nullptr;

}  // namespace

void fsvrSetMessageCopy(std::string* copy)
{
    const std::lock_guard<std::mutex> lock(gCopyLock);
    gCopy = copy;
}

int fsvrMessage(const char* format, ...)
{
    if (!format) return 0;
    const char* text = format;
    char buf[2048];
    std::size_t len;
    // Text without a "%" bypasses the buffer, so its length is not limited.
    if (std::strchr(format, '%') == nullptr) {
        len = std::strlen(format);
    } else {
        const TClassicLocale numbers;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        if (n < 0) return 0;
        // vsnprintf returns the uncut length: a 3000-character text gives n = 3000, but only 2047
        // characters lie in buf.
        len = std::strlen(buf);
        text = buf;
    }
    std::size_t written = std::fwrite(text, 1, len, stdout);
    std::fflush(stdout);
    {
        const std::lock_guard<std::mutex> lock(gCopyLock);
        try {
            // A solve's diagnostics lie in its first lines: the copy keeps 64 KiB.
            if (gCopy && gCopy->size() < 65536) gCopy->append(text, len);
        } catch (...) {  // the console has the text
        }
    }
    return static_cast<int>(written);
}

int32_t fsvrStatusMessage(char* buf, std::size_t size, int32_t status, const char* text)
{
    if (!buf || size == 0) return 0;
    int n = std::snprintf(buf, size, status == -2 ? "-W- %s" : "-I- %s", text ? text : "");
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return static_cast<int32_t>(std::strlen(buf));
}

bool fsvrCopyText(char* dst, std::size_t size, const char* src, const char* what)
{
    // With no room at all, a non-empty text counts as cut.
    if (!dst || size == 0) return src && *src;
    if (!src) src = "";
    if (dst == src) {
        // A record copied onto itself: only make sure the text is terminated.
        if (std::memchr(dst, '\0', size)) return false;
        dst[size - 1] = '\0';
    } else {
        // Looks at no more than size characters of src. With size 32, 31 characters fit with their
        // terminator; 32 or more are cut to 31.
        std::size_t len = strnlen(src, size);
        if (len < size) {
            std::memmove(dst, src, len + 1);
            return false;
        }
        std::memmove(dst, src, size - 1);
        dst[size - 1] = '\0';
    }
    fsvrMessage("Warning: %s longer than %d characters, cut to \"%s\"\n", what ? what : "text",
                static_cast<int>(size - 1), dst);
    return true;
}

}  // namespace ORV

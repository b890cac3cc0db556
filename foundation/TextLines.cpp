/*
 * Cuts text into lines at line feeds; gReadLines loads a file, splits it with the final empty line
 * kept, and optionally trims.
 */
#include "foundation/TextLines.h"

#include "foundation/InputFile.h"
#include "foundation/StrUtil.h"

namespace ORV {

void gSplitLines(const std::string& text, std::vector<std::string>& lines, bool finalEmpty,
                 bool dropCR)
{
    lines.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            // With finalEmpty, "a\n" gives "a" and "", and an empty text gives one empty line, so
            // gReadLines returns 0 only on failure.
            if (start < text.size() || finalEmpty)
                lines.push_back(text.substr(start));
            return;
        }
        std::size_t end = lf;
        // The test against start keeps an empty line from looking back into the previous one.
        if (dropCR && end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
}

int gReadLines(const std::string& path, std::vector<std::string>& lines, bool trim,
               std::string* error)
{
    lines.clear();
    std::string text;
    if (!gReadInputText(path, text, error))
        return 0;
    gSplitLines(text, lines, true);
    if (trim)
        for (std::string& line : lines)
            strTrim(line);
    return static_cast<int>(lines.size());
}

}  // namespace ORV

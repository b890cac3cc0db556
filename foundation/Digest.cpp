#include "foundation/Digest.h"

#include <string_view>
#include <utility>

#include "foundation/InputFile.h"
#include "foundation/StrUtil.h"

namespace ORV {

std::string gMD5Hex(const std::string& text)
{
    return TMD5(text).HexDigest();
}

std::string gMakeFileDigest(const std::vector<std::string>& lines, const std::string& marker)
{
    std::string text;
    for (std::size_t i = lines.size(); i-- > 1;)
        text += lines[i];
    text += marker;
    std::string hex = gMD5Hex(text);
    return strToUpper(hex);
}

bool gCheckFileDigest(const std::string& path, const std::string& marker)
{
    std::string text;
    return gReadInputText(path, text) && gCheckTextDigest(text, marker);
}

bool gCheckTextDigest(const std::string& text, const std::string& marker)
{
    // The lines as gReadLines splits them, digested in place (last first) without copying them:
    // a large input costs its text and a span per line, not a second and third copy.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            spans.emplace_back(start, text.size() - start);
            break;
        }
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        spans.emplace_back(start, end - start);
        start = lf + 1;
    }
    if (spans.size() < 3)
        return false;
    TMD5 md5;
    for (std::size_t i = spans.size(); i-- > 1;)
        md5.Update(text.data() + spans[i].first, static_cast<uint32_t>(spans[i].second));
    md5.Update(marker.data(), static_cast<uint32_t>(marker.size()));
    std::string stamp = md5.Finalize().HexDigest();
    strToUpper(stamp);
    return std::string_view(text.data(), spans[0].second).find(stamp) != std::string_view::npos;
}

}  // namespace ORV

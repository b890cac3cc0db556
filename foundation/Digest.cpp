#include "foundation/Digest.h"

#include "foundation/DataTable.h"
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
    std::vector<std::string> lines;
    if (gReadLines(path, lines, false) == 0)
        return false;
    if (lines.size() < 3)
        return false;
    return lines[0].find(gMakeFileDigest(lines, marker)) != std::string::npos;
}

}  // namespace ORV

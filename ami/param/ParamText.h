// Words of parameter text as the tree compares and keeps them: names in upper case (ASCII
// letters only), values without the blanks around them.
#pragma once

#include <string>

namespace ORV {
namespace ParamText {

inline std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The text of [begin, end) without blanks, tabs and line breaks at either end.
inline std::string Trimmed(const std::string& text, std::size_t begin, std::size_t end)
{
    const char* const set = " \n\r\t";
    while (begin < end && std::char_traits<char>::find(set, 4, text[begin]))
        ++begin;
    while (end > begin && std::char_traits<char>::find(set, 4, text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace ParamText
}  // namespace ORV

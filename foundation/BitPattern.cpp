#include "foundation/Number.h"
#include "foundation/BitPattern.h"

#include <cstdlib>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>
#include <string>

#include <boost/regex.hpp>

namespace ORV {

void gExpandBitPattern(const char* pattern, char*& expanded)
{
    if (!pattern)
        return;
    static const boost::regex GROUP("^[01]*(\\/([01]+)[xX](\\d+)\\/)", boost::regex::perl | boost::regex::icase);
    // Each search of the whole text would scan the expanded run again: since the expansion joins
    // the leading run of 0 and 1, the next search goes on from the end of the group, with the
    // same matches. out holds the text before rest.
    const std::string text = pattern;
    std::string out;
    std::string::const_iterator rest = text.begin();
    bool any = false;
    boost::smatch m;
    while (boost::regex_search(rest, text.cend(), m, GROUP)) {
        const std::string bits = m.str(2);
        const std::string countText = m.str(3);
        int count = 0;
        if (!gReadInt(countText, count))
            throw countText;
        const long long size = static_cast<long long>(count) * static_cast<long long>(bits.size());
        const long long whole = static_cast<long long>(out.size() + static_cast<std::size_t>(text.cend() - rest));
        const long long total = whole - m.length(1) + size;
        if (size > MAX_BIT_PATTERN || total > MAX_BIT_PATTERN)
            throw countText;
        out.append(rest, m[1].first);
        for (int i = 0; i < count; ++i)
            out += bits;
        rest = m[1].second;
        any = true;
    }
    if (!any)
        return;
    out.append(rest, text.cend());
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, out.c_str(), out.size() + 1);
    expanded = copy;
}

}  // namespace ORV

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
    std::string work = pattern;
    bool any = false;
    boost::smatch m;
    while (boost::regex_search(work, m, GROUP)) {
        const std::string bits = m.str(2);
        const std::string countText = m.str(3);
        std::istringstream is(countText);
        is.imbue(std::locale::classic());
        int count = 0;
        is >> count;
        if (is.fail())
            throw countText;
        const long long size = static_cast<long long>(count) * static_cast<long long>(bits.size());
        const long long total = static_cast<long long>(work.size()) - m.length(1) + size;
        if (size > MAX_BIT_PATTERN || total > MAX_BIT_PATTERN)
            throw countText;
        std::string expansion;
        expansion.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < count; ++i)
            expansion += bits;
        work.replace(static_cast<std::size_t>(m.position(1)), static_cast<std::size_t>(m.length(1)), expansion);
        any = true;
    }
    if (!any)
        return;
    char* out = static_cast<char*>(std::malloc(work.size() + 1));
    if (!out)
        throw std::bad_alloc();
    std::memcpy(out, work.c_str(), work.size() + 1);
    expanded = out;
}

}  // namespace ORV

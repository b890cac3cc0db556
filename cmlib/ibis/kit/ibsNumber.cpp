#include "cmlib/ibis/kit/ibsNumber.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

double scaleOf(char c)
{
    switch (c) {
    case 'T': return 1e12;
    case 'G': return 1e9;
    case 'M': return 1e6;
    case 'k': return 1e3;
    case 'm': return 1e-3;
    case 'u': return 1e-6;
    case 'n': return 1e-9;
    case 'p': return 1e-12;
    case 'f': return 1e-15;
    default: return 0.0;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

bool ibsParseNumber(const std::string& text, double& value)
{
    const size_t n = text.size();
    size_t i = 0;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent only when digits follow; otherwise "e" is unit text.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string number = text.substr(0, i);
    double scale = 1.0;
    if (i < n && scaleOf(text[i]) != 0.0)
        scale = scaleOf(text[i++]);
    for (; i < n; ++i)
        if (!isLetter(text[i]))
            return false;
    const double v = gStrtod(number.c_str(), nullptr) * scale;
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ibsIsNA(const std::string& text)
{
    return text.size() == 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'N' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'A';
}

bool ibsParseRatio(const std::string& text, double& numerator, double& denominator)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos)
        return false;
    double a = 0.0, b = 0.0;
    if (!ibsParseNumber(text.substr(0, slash), a) || !ibsParseNumber(text.substr(slash + 1), b))
        return false;
    numerator = a;
    denominator = b;
    return true;
}

} // namespace ORV

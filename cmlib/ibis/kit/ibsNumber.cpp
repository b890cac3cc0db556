/*
 * Recognises the NA spelling and splits a ratio into its two numbers, parsing both halves under
 * the one number policy set here.
 */
#include "cmlib/ibis/kit/ibsNumber.h"

#include <cctype>

namespace ORV {

TNumberPolicy ibsNumberPolicy()
{
    TNumberPolicy p;
    p.blanks = false;
    p.scale = TScale::Ibis;
    return p;
}

bool ibsIsNA(const std::string& text)
{
    return text.size() == 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'N' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'A';
}

bool ibsParseRatio(const std::string& text, double& numerator, double& denominator)
{
    // Exactly one slash is accepted, and the outputs are written only once both halves have
    // parsed, so a failure leaves them unchanged.
    const size_t slash = text.find('/');
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos)
        return false;
    double a = 0.0, b = 0.0;
    if (!gReadReal(std::string_view(text).substr(0, slash), a, ibsNumberPolicy()) ||
        !gReadReal(std::string_view(text).substr(slash + 1), b, ibsNumberPolicy()))
        return false;
    numerator = a;
    denominator = b;
    return true;
}

} // namespace ORV

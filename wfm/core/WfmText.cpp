/*
 * Turns doubles into text and text into numbers without regard to the locale, and writes finished
 * text to a file. The formatting functions share one helper over std::to_chars; the functions that
 * read doubles pass a policy to the number grammar, which decides on blanks or non-finite values.
 */
#include "wfm/core/WfmText.h"

#include "foundation/Number.h"
#include "foundation/Number.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ORV {

namespace {

void appendChars(std::string& out, double value, std::chars_format fmt, int precision)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out.append("nan");
}

}  // namespace

void wfmAppendG(std::string& out, double value)
{
    appendChars(out, value, std::chars_format::general, 6);
}

void wfmAppendE(std::string& out, double value)
{
    appendChars(out, value, std::chars_format::scientific, 6);
}

void wfmAppendE(std::string& out, double value, int digits, int width)
{
    std::string t;
    appendChars(t, value, std::chars_format::scientific, digits);
    // Pads on the left and never cuts: 1.5 with 3 digits is 1.500e+00, 9 characters, so a width of
    // 12 puts three blanks before it.
    if (int(t.size()) < width)
        out.append(std::size_t(width) - t.size(), ' ');
    out += t;
}

std::string wfmTextG(double value)
{
    std::string s;
    wfmAppendG(s, value);
    return s;
}

namespace {

const TNumberPolicy& TokenPolicy()
{
    static const TNumberPolicy p = [] {
        TNumberPolicy t;
        t.blanks = false;
        return t;
    }();
    return p;
}

}  // namespace

bool wfmReadDouble(const char* begin, const char* end, double& value)
{
    static const TNumberPolicy prefix = [] {
        TNumberPolicy t;
        t.nonFinite = true;
        return t;
    }();
    return gScanReal(begin, end, value, prefix) != nullptr;
}

bool wfmReadFiniteToken(const char* begin, const char* end, double& value)
{
    return bool(gReadReal(std::string_view(begin, std::size_t(end - begin)), value, TokenPolicy()));
}

double wfmTokenToDouble(const std::string& token)
{
    double v = 0.0;
    // The thrown object is a std::string, so a handler for std::exception does not catch it.
    if (!gReadReal(token, v, TokenPolicy()))
        throw token;
    return v;
}

bool wfmReadInt(const std::string& text, long long& value)
{
    return bool(gReadInteger(text, value));
}

bool wfmWriteFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may leave the process only at fclose, so a failure there counts as a failed
    // write even when fwrite took all of them.
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

}  // namespace ORV

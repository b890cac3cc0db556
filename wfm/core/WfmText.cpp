#include "wfm/core/WfmText.h"

#include "foundation/StrUtil.h"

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

// The number at the start of [begin, end) (a leading '+' allowed): the end of its text, or null
// when none reads.
const char* readDouble(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    if (p < end && *p == '+')
        ++p;
    if (p >= end)
        return nullptr;
    std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc())
        return r.ptr;
    if (r.ec == std::errc::result_out_of_range && r.ptr != p) {
        // over- or underflow: infinity or denormal/zero as the "C" locale's strtod gives them
        std::string t(p, r.ptr);
        value = gStrtod(t.c_str(), nullptr);
        return r.ptr;
    }
    return nullptr;
}

}  // namespace

bool wfmReadDouble(const char* begin, const char* end, double& value)
{
    return readDouble(begin, end, value) != nullptr;
}

bool wfmReadFiniteToken(const char* begin, const char* end, double& value)
{
    double v = 0.0;
    if (readDouble(begin, end, v) != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double wfmTokenToDouble(const std::string& token)
{
    double v = 0.0;
    if (!wfmReadDouble(token.data(), token.data() + token.size(), v))
        throw token;
    return v;
}

bool wfmReadInt(const std::string& text, long long& value)
{
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    if (p < e && *p == '+')
        ++p;
    std::from_chars_result r = std::from_chars(p, e, value);
    return r.ec == std::errc() && r.ptr != p;
}

bool wfmWriteFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

}  // namespace ORV

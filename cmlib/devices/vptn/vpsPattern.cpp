/*
 * Turns a pattern setting into a string of '0' and '1' and plays it as a piece-wise linear
 * voltage. vpsBitText tries a PRBS request first, then a file, then the text itself, the last two
 * through vpsExpandText. A vpsWave built on the bits works out each corner's time and level from
 * its index. Evaluate interpolates between the corners that Seek finds; Seek keeps its place in
 * mCursor, so reading a wave changes it.
 */
#include "cmlib/devices/vptn/vpsPattern.h"

#include "foundation/BitPattern.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace ORV {

namespace {

// Feedback stages (numbered from 1) of a maximal-length register per order.
const int kTaps[VPS_PRBS_MAX_ORDER + 1][4] = {
    {}, {}, {},
    {3, 2}, {4, 3}, {5, 3}, {6, 5}, {7, 6}, {8, 6, 5, 4}, {9, 5}, {10, 7}, {11, 9},
    {12, 6, 4, 1}, {13, 4, 3, 1}, {14, 5, 3, 1}, {15, 14}, {16, 15, 13, 4}, {17, 14}, {18, 11},
    {19, 6, 2, 1}, {20, 17}, {21, 19}, {22, 21}, {23, 18}, {24, 23, 22, 17}, {25, 22},
    {26, 6, 2, 1}, {27, 5, 2, 1}, {28, 25}, {29, 27}, {30, 6, 4, 1}, {31, 28}, {32, 22, 2, 1},
};

// A prefix test: s may go on after word. Only s is folded to upper case, so word must be given in
// capitals.
bool upperEquals(const std::string& s, size_t from, const char* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (from + i >= s.size() || std::toupper(static_cast<unsigned char>(s[from + i])) != word[i])
            return false;
    }
    return true;
}

std::string trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A whole decimal number, truncated toward zero; false when the text is not one number.
bool readTruncated(const std::string& text, long long& value)
{
    static const TNumberPolicy tight = [] {
        TNumberPolicy p;
        p.blanks = false;
        return p;
    }();
    double d = 0.0;
    if (!gReadReal(text, d, tight) || std::fabs(d) > 9e15)
        return false;
    // The 9e15 bound lies below 2^53, so the cast cannot overflow.
    value = static_cast<long long>(d);
    return true;
}

// Characters of a bit text: bits, repeat groups "/bits x count/", and blanks.
bool bitTextCharacters(const std::string& text)
{
    return text.find_first_not_of("01/xX23456789 \t\r\n") == std::string::npos;
}

} // namespace

bool vpsIsPrbs(const std::string& pat) { return upperEquals(pat, 0, "PRBS"); }

bool vpsParsePrbs(const std::string& rest, int& order, long long& length)
{
    // The defaults go in first and stay in the outputs when the function returns false. "7_127"
    // gives order 7 and length 127; "1000" keeps order 13 with length 1000.
    order = VPS_PRBS_DEFAULT_ORDER;
    length = VPS_PRBS_DEFAULT_LENGTH;
    const std::string text = trimmed(rest);
    if (text.empty())
        return true;
    long long n = VPS_PRBS_DEFAULT_ORDER;
    long long l = 0;
    size_t sep = text.find('_');
    if (sep == std::string::npos) {
        if (!readTruncated(text, l))
            return false;
    } else {
        if (!readTruncated(text.substr(0, sep), n) || !readTruncated(text.substr(sep + 1), l))
            return false;
        if (n == -1)
            n = VPS_PRBS_DEFAULT_ORDER;
    }
    if (n < VPS_PRBS_MIN_ORDER || n > VPS_PRBS_MAX_ORDER || l < 1 || l > MAX_BIT_PATTERN)
        return false;
    order = int(n);
    length = l;
    return true;
}

// Each step shifts the parity of the tapped stages in at stage 1 and gives it out as the bit.
// Order 3 taps stages 3 and 2 (mask 110): from register 001 the bits run 0111001, and after 7
// steps the register is back at 001.
std::string vpsPrbs(int order, long long length, unsigned seed)
{
    std::string bits;
    if (order < VPS_PRBS_MIN_ORDER || order > VPS_PRBS_MAX_ORDER || length < 1)
        return bits;
    // Stage k (from 1) is bit k-1 of the register.
    uint64_t reg = 0;
    std::minstd_rand draw(seed ? seed : 1u);
    // Draws may hit the same stage, so fewer than five can end up set. At least one is, which
    // matters because an all-zero register would give zeros forever.
    for (int i = 0; i < 5; ++i)
        reg |= uint64_t(1) << (draw() % unsigned(order));
    uint64_t mask = 0;
    for (int t : kTaps[order])
        if (t > 0)
            mask |= uint64_t(1) << (t - 1);
    const uint64_t keep = (order == 64) ? ~uint64_t(0) : ((uint64_t(1) << order) - 1);
    bits.resize(size_t(length));
    for (long long i = 0; i < length; ++i) {
        const unsigned f = unsigned(__builtin_popcountll(reg & mask) & 1);
        reg = ((reg << 1) | f) & keep;
        bits[size_t(i)] = f ? '1' : '0';
    }
    return bits;
}

vpsStatus vpsExpandText(const std::string& text, bool fromFile, std::string& bits)
{
    // The expander reads a C string: a NUL would cut the text short without a word.
    if (text.find('\0') != std::string::npos)
        return VPS_BAD_CHAR;
    char* expanded = nullptr;
    try {
        gExpandBitPattern(text.c_str(), expanded);
    } catch (...) {
        return VPS_BAD_GROUP;
    }
    if (expanded) {
        bits = expanded;
        std::free(expanded);
    } else {
        bits = text;
    }
    if (bits.empty())
        return VPS_EMPTY;
    for (char& c : bits) {
        if (c == '0' || c == '1')
            continue;
        // Each line-end character takes a whole bit: a file holding 01 and CR LF plays as 0100.
        if (fromFile && (c == '\n' || c == '\r')) {
            c = '0';
            continue;
        }
        return VPS_BAD_CHAR;
    }
    return VPS_OK;
}

vpsStatus vpsBitText(const std::string& pat, unsigned seed, std::string& bits, std::string* cause)
{
    bits.clear();
    if (vpsIsPrbs(pat)) {
        int order = 0;
        long long length = 0;
        if (!vpsParsePrbs(pat.substr(4), order, length))
            return VPS_BAD_PRBS;
        bits = vpsPrbs(order, length, seed ? seed : unsigned(std::time(nullptr)));
        return VPS_OK;
    }
    std::string content, error;
    if (gReadInputText(pat, content, &error, MAX_BIT_PATTERN))
        return vpsExpandText(content, true, bits);
    struct stat st {};
    const bool onDisk = ::stat(pat.c_str(), &st) == 0;
    if (!onDisk || !S_ISREG(st.st_mode)) {
        // The setting may be the bits themselves. With nothing on disk, a faulty text made of
        // bit-text characters, such as 0102, keeps its own status; other text that fails gets the
        // file error.
        const vpsStatus asText = vpsExpandText(pat, false, bits);
        if (asText == VPS_OK || (!onDisk && bitTextCharacters(pat)))
            return asText;
    }
    // A rejected text may still be in bits from vpsExpandText.
    bits.clear();
    if (cause)
        *cause = error;
    return VPS_UNREADABLE;
}

vpsWave::vpsWave(const std::string& bits, long long repeats, double amplitude, double bitTime,
                 double riseTime, double fallTime, double delay)
    : mBits(bits), mLength(int64_t(bits.size())), mAmplitude(amplitude), mBitTime(bitTime),
      mRiseTime(riseTime), mFallTime(fallTime)
{
    mBitCount = mLength * (repeats > 0 ? repeats + 1 : 1);
    mHead = delay > 0.0 ? 2 : 1;
    mBase = delay > 0.0 ? delay : 0.0;
    // Two points per bit, plus the head and the closing level: "10" played twice without delay has
    // 1 + 2 * 4 + 1 = 10 points.
    mCount = mHead + 2 * mBitCount + 1;
    mFirst = (mLength > 0 && BitHigh(0)) ? amplitude : 0.0;
}

// Even offsets from mHead are transition ends, odd ones bit ends. For "01" with bit time 1e-10,
// both edges 1e-11 and no delay, the points lie at 0, 1e-11, 1e-10, 1.1e-10, 2e-10 and 100.
double vpsWave::Time(int64_t p) const
{
    if (p <= 0)
        return 0.0;
    if (p < mHead)
        return mBase;
    if (p >= mCount - 1)
        return std::max(100.0, BitStart(mBitCount));
    const int64_t q = p - mHead;
    const int64_t bit = q >> 1;
    const double end = BitStart(bit + 1);
    if (q & 1)
        return end;
    // The cut at the bit's end keeps the times from falling as p grows, which the walks in Seek
    // rely on.
    return std::min(BitStart(bit) + (BitHigh(bit) ? mRiseTime : mFallTime), end);
}

double vpsWave::Value(int64_t p) const
{
    if (p < mHead || mBitCount == 0)
        return mFirst;
    // The closing point would belong to a bit past the end, so it takes the last bit's level.
    const int64_t bit = std::min((p - mHead) >> 1, mBitCount - 1);
    return BitHigh(bit) ? mAmplitude : 0.0;
}

int64_t vpsWave::Seek(double t)
{
    int64_t b = std::min(std::max<int64_t>(mCursor, 0), mCount);
    // A jump of more than a few points goes straight to the bit that holds t.
    const double span = mBitTime > 0.0 ? mBitTime : 1.0;
    const double here = Time(std::min(b, mCount - 1));
    if (std::fabs(t - here) > 4.0 * span && t > mBase && t < BitStart(mBitCount)) {
        const double bit = std::floor((t - mBase) / span);
        // Starts one bit early so that rounding in the division does no harm; the walks below
        // settle the exact point. With bit time 1e-10 and no delay, t = 5.55e-9 lies in bit 55,
        // the start is point 109 and the result point 112.
        b = mHead + 2 * std::min<int64_t>(std::max<int64_t>(int64_t(bit) - 1, 0), mBitCount);
    } else if (std::fabs(t - here) > 4.0 * span) {
        b = t <= mBase ? 0 : mCount - 1;
    }
    while (b > 0 && Time(b - 1) >= t)
        --b;
    while (b < mCount && Time(b) < t)
        ++b;
    mCursor = b;
    return b;
}

// For the "01" wave with amplitude 1, t = 1.05e-10 lies halfway between the points at 1e-10 and
// 1.1e-10, giving 0.5 with next at 1.1e-10. With a zero rise time, the bit's start still gives the
// old level and any later time the new one.
double vpsWave::Evaluate(double t, double& next)
{
    const int64_t b = Seek(t);
    int64_t after = b;
    // Seek may return a point exactly at t; next must lie strictly later, so that point and those
    // sharing its time are passed over.
    while (after < mCount && Time(after) <= t)
        ++after;
    next = after < mCount ? Time(after) : -1.0;
    if (b == 0)
        return Value(0);
    if (b >= mCount)
        return Value(mCount - 1);
    const double ta = Time(b - 1), tb = Time(b);
    const double va = Value(b - 1), vb = Value(b);
    if (tb == ta)
        return vb;
    // The fraction is held within [0, 1] so that rounding never carries the value past either end.
    const double w = std::min(std::max((t - ta) / (tb - ta), 0.0), 1.0);
    return va + (vb - va) * w;
}

} // namespace ORV

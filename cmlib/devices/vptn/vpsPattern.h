// Bits and waveform of the pattern voltage source: the bit text from a pattern setting (a PRBS
// request, a file or the text itself, repeat groups expanded) and the piece-wise linear waveform
// that plays it.
#pragma once

#include <cstdint>
#include <string>

namespace ORV {

enum vpsStatus {
    VPS_OK = 0,
    VPS_EMPTY,       // no bits at all
    VPS_BAD_CHAR,    // a character other than 0 and 1 (line ends allowed in files)
    VPS_BAD_PRBS,    // a PRBS request that does not read, or an order or length out of range
    VPS_BAD_GROUP,   // a repeat group whose count does not read or whose expansion is too long
    VPS_UNREADABLE,  // no bit text, and no file that reads (the cause says why not)
};

constexpr int VPS_PRBS_MIN_ORDER = 3;
constexpr int VPS_PRBS_MAX_ORDER = 32;
constexpr int VPS_PRBS_DEFAULT_ORDER = 13;
constexpr long long VPS_PRBS_DEFAULT_LENGTH = 8192;

// True when pat asks for a PRBS (begins with "PRBS", any case).
bool vpsIsPrbs(const std::string& pat);

// Reads what follows "PRBS": nothing (order 13, length 8192), a length, or order "_" length.
// Numbers are decimal and truncated to integers; an order of -1 means 13. False when the text
// does not read or the order or length is out of range.
bool vpsParsePrbs(const std::string& rest, int& order, long long& length);

// length bits of a maximal-length sequence of the order (period 2^order - 1). The register
// starts with five stages set at positions drawn from a generator seeded with seed.
std::string vpsPrbs(int order, long long length, unsigned seed);

// Bits of a pattern text: repeat groups expanded, then every character must be 0 or 1; in the
// content of a file, line ends are kept and play as low bits.
vpsStatus vpsExpandText(const std::string& text, bool fromFile, std::string& bits);

// Bits of the pattern setting: a PRBS request (seed 0: seeded with the current time), the
// content of the regular file of that name, or the text itself. Bits are '0' and '1' only, line
// ends of a file having become '0'. VPS_UNREADABLE, with the file's read error in cause (when
// given; it begins with the name), for a regular file that does not read, and for a pattern that
// is no bit text when it names something other than a regular file or holds characters a bit
// text never holds (other than 0, 1, the group syntax and blanks).
vpsStatus vpsBitText(const std::string& pat, unsigned seed, std::string& bits,
                     std::string* cause = nullptr);

// The waveform of nr + 1 passes of the bits: points (0, v0), (dly, v0) when dly > 0, then per
// bit the end of its transition and the end of the bit, and last the level held to 100 s. The
// points are computed on demand from the bits, so repeats cost no memory.
class vpsWave {
public:
    vpsWave(const std::string& bits, long long repeats, double amplitude, double bitTime,
            double riseTime, double fallTime, double delay);

    int64_t PointCount() const { return mCount; }
    double Time(int64_t p) const;
    double Value(int64_t p) const;

    // Value at t (the first point's value at or before it, the last one after it); the search
    // starts at the segment found by the previous call. next gets the time of the first point
    // after t, or a negative value when there is none.
    double Evaluate(double t, double& next);

private:
    bool BitHigh(int64_t bit) const { return mBits[std::size_t(bit % mLength)] == '1'; }
    double BitStart(int64_t bit) const { return mBase + double(bit) * mBitTime; }
    // First point at or after t, found from mCursor.
    int64_t Seek(double t);

    std::string mBits;
    int64_t mLength;     // bits per pass
    int64_t mBitCount;   // bits over all passes
    int64_t mHead;       // points before the first bit's points
    int64_t mCount;
    int64_t mCursor = 0;
    double mAmplitude, mBitTime, mRiseTime, mFallTime, mBase, mFirst;
};

} // namespace ORV

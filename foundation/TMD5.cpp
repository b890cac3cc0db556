/*
 * Computes an MD5 digest over input fed in pieces. Update counts the bits, gathers bytes in a
 * 64-byte buffer and hands each full block to Transform, which folds it into the four state words.
 * Finalize feeds padding and message length through the same Update, then stores the state as the
 * digest that HexDigest prints. After that the object is closed: Update ignores further input, and
 * no method reopens it.
 */
#include "foundation/TMD5.h"

#include <cstdio>
#include <cstring>

namespace ORV {

namespace {

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Here z selects: a set bit of z takes the bit of x, a clear one that of y.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// n must stay within 1 to 31, since a shift by 32 is undefined; SHIFT holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const int SHIFT[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
const uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Writes the low byte first whatever the host's byte order, as MD5 demands for both length and
// digest: 0x67452301 becomes 01 23 45 67.
void Encode(unsigned char* out, const uint32_t* in, std::size_t words)
{
    for (std::size_t i = 0; i < words; ++i) {
        out[4 * i] = static_cast<unsigned char>(in[i] & 0xff);
        out[4 * i + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xff);
        out[4 * i + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xff);
        out[4 * i + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xff);
    }
}

}  // namespace

TMD5::TMD5()
{
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
}

TMD5::TMD5(const std::string& text) : TMD5()
{
    // Texts longer than 4 GiB go in several pieces.
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // Update takes a 32-bit count, so a piece is capped at 1 GiB: a text of 2.5 GiB takes
        // three calls, and the cast cannot truncate.
        const uint32_t n = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
        Update(p, n);
        p += n;
        left -= n;
    }
    Finalize();
}

void TMD5::Transform(const unsigned char block[64])
{
    // Assembling the words byte by byte makes the result independent of host byte order and lets
    // block have any alignment, which matters when Update passes the caller's memory directly.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    // Each 16 steps use another mixing function and another order of the message words: step 17
    // reads word (5 * 17 + 1) % 16 = 6, step 33 reads (3 * 33 + 5) % 16 = 8.
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = F(b, c, d);
            g = i;
        } else if (i < 32) {
            f = G(b, c, d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = H(b, c, d);
            g = (3 * i + 5) % 16;
        } else {
            f = I(b, c, d);
            g = (7 * i) % 16;
        }
        // The old d is saved because it becomes the new a; b is overwritten only after its old
        // value has moved to c.
        const uint32_t tmp = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + K[i] + x[g], SHIFT[i]);
        a = tmp;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

void TMD5::Update(const unsigned char* bytes, uint32_t count)
{
    if (mFinalized || count == 0 || !bytes)
        return;
    // Bytes already waiting in the buffer, taken from the bit count before this call's bytes are
    // added to it.
    uint32_t index = (mCount[0] >> 3) & 0x3f;
    const uint32_t bitsLow = count << 3;
    mCount[0] += bitsLow;
    // A sum smaller than its addend means the low word wrapped, so one is carried. The shift by 3
    // also dropped the top three bits of count, which count >> 29 puts into the high word.
    if (mCount[0] < bitsLow)
        ++mCount[1];
    mCount[1] += count >> 29;

    const uint32_t partLen = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the block, and the other 6 land at the
    // start of the buffer. Further whole blocks are transformed straight from the input without a
    // copy.
    if (count >= partLen) {
        std::memcpy(&mBuffer[index], bytes, partLen);
        Transform(mBuffer);
        for (i = partLen; i + 63 < count; i += 64)
            Transform(&bytes[i]);
        index = 0;
    }
    std::memcpy(&mBuffer[index], &bytes[i], count - i);
}

void TMD5::Update(const char* bytes, uint32_t count)
{
    Update(reinterpret_cast<const unsigned char*>(bytes), count);
}

TMD5& TMD5::Finalize()
{
    if (mFinalized)
        return *this;
    static const unsigned char PADDING[64] = {0x80};
    unsigned char bits[8];
    // The length must be saved before padding, because Update adds the padding to mCount as well.
    Encode(bits, mCount, 2);
    const uint32_t index = (mCount[0] >> 3) & 0x3f;
    // Padding ends at 56 modulo 64, leaving room for the 8 length bytes that complete the last
    // block. It is at least one byte long: index 55 gives 1, index 56 gives 64.
    const uint32_t padLen = (index < 56) ? (56 - index) : (120 - index);
    Update(PADDING, padLen);
    Update(bits, 8);
    Encode(mDigest, mState, 4);
    std::memset(mBuffer, 0, sizeof mBuffer);
    mCount[0] = mCount[1] = 0;
    // Set only now, since Update would have ignored the padding and the length had the flag been
    // set earlier.
    mFinalized = true;
    return *this;
}

std::string TMD5::HexDigest() const
{
    if (!mFinalized)
        return std::string();
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : mDigest) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0xf]);
    }
    return out;
}

}  // namespace ORV

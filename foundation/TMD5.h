// MD5 digest object (RFC 1321).
#pragma once

#include <cstdint>
#include <string>

namespace ORV {

class TMD5 {
public:
    TMD5();
    // Takes all bytes of text and finalizes.
    explicit TMD5(const std::string& text);

    void Update(const unsigned char* bytes, uint32_t count);
    void Update(const char* bytes, uint32_t count);
    // Pads, stores the digest, clears buffer and count; does nothing when already finalized.
    TMD5& Finalize();
    // 32 lower-case hex digits; empty when not finalized.
    std::string HexDigest() const;
    bool Finalized() const { return mFinalized; }

private:
    void Transform(const unsigned char block[64]);

    bool mFinalized = false;
    unsigned char mBuffer[64] = {};
    uint32_t mCount[2] = {0, 0};
    uint32_t mState[4];
    unsigned char mDigest[16] = {};
};

}  // namespace ORV

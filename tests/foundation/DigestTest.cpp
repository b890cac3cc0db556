/*
 * Compares MD5 results with known digests, both for text given at once and in pieces, and then
 * checks the digest stamp on the first line of a file. The stamp covers the remaining lines and a
 * marker; gMakeFileDigest computes it and gCheckFileDigest looks for it, so both must join the
 * lines in the same way.
 */
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "foundation/Digest.h"

using namespace ORV;
using orvtest::TempDir;

TEST(DigestTest, MD5MatchesReferenceVectors)
{
    // RFC 1321 test suite, plus block-boundary lengths and one million 'a' (hashlib).
    struct Case { std::string text; const char* hex; };
    // Padding adds one byte and an eight-byte length: 55 bytes are the most that fit in one
    // 64-byte block, so 56 needs a second, and 119 = 64 + 55 just fills two.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
        {std::string(119, 'x'), "ab347a5f68c8a443cfcddc633f12c24f"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gMD5Hex(c.text), c.hex) << c.text.size();
        // The same in uneven pieces.
        TMD5 md5;
        // Pieces of 1, 4, 13, 40 and 121 bytes start at 0, 1, 5, 18 and 58, so the last crosses a
        // block boundary with a partly filled buffer.
        std::size_t pos = 0, step = 1;
        while (pos < c.text.size()) {
            const std::size_t n = std::min(step, c.text.size() - pos);
            md5.Update(c.text.data() + pos, static_cast<uint32_t>(n));
            pos += n;
            step = step * 3 + 1;
        }
        EXPECT_EQ(md5.Finalize().HexDigest(), c.hex) << c.text.size();
    }
}

TEST(DigestTest, FinalizeStates)
{
    // Until it is finalised, an object has no digest to show and returns an empty string.
    TMD5 fresh;
    EXPECT_EQ(fresh.HexDigest(), "");
    EXPECT_FALSE(fresh.Finalized());
    TMD5 done("abc");
    done.Finalize();  // a second finalisation does nothing
    // Data added after finalising is ignored, so the digest stays that of "abc".
    done.Update("more", 4);
    EXPECT_EQ(done.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DigestTest, CheckFileDigest)
{
    TempDir dir;
    // Upper-case MD5 of "cdab" + "MARK" (hashlib).
    const std::string stamp = "5280B2CEA9057105BE77F774630565CA";
    std::string lower = stamp;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case { std::string name, content, marker; bool ok; };
    // The lines after the stamp are joined last to first without breaks: "ab" and "cd" give
    // "cdab", but "a" and "bcd" give "bcda". A single line "cdab" would give the same text, yet
    // two lines in all are refused.
    const Case cases[] = {
        {"stamp alone", stamp + "\nab\ncd", "MARK", true},
        {"text around the stamp", "* digest " + stamp + " end\nab\ncd", "MARK", true},
        {"final line break", stamp + "\nab\ncd\n", "MARK", true},
        {"CRLF line breaks", stamp + "\r\nab\r\ncd\r\n", "MARK", true},
        {"lower-case stamp", lower + "\nab\ncd", "MARK", false},
        {"other marker", stamp + "\nab\ncd", "MARX", false},
        {"swapped lines", stamp + "\ncd\nab", "MARK", false},
        {"text moved across a line break", stamp + "\na\nbcd", "MARK", false},
        {"two lines only", stamp + "\ncdab", "MARK", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gCheckFileDigest(dir.Write("d.txt", c.content), c.marker), c.ok) << c.name;
    EXPECT_FALSE(gCheckFileDigest(dir.File("missing"), "MARK"));
    // The first element stands for the stamp's own line and does not enter the digest.
    EXPECT_EQ(gMakeFileDigest({"ignored", "ab", "cd"}, "MARK"), stamp);
}

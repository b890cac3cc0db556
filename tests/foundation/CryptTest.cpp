/*
 * Encrypts and decrypts strings and files under a pass phrase, and checks that the content returns
 * byte for byte and what becomes of the destination on failure. The encrypted form is plain hex
 * text, so what the string functions produce can be written to a file and read by the file
 * functions, and the other way round. The last test covers two settings taken from environment
 * variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "common/TempDir.h"
#include "foundation/Crypt.h"
#include "foundation/Settings.h"

using namespace ORV;
using orvtest::TempDir;

namespace {

std::string Lower(std::string s)
{
    // std::tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(CryptTest, FileRoundTripIsByteExact)
{
    TempDir dir;
    std::string content = "A,B\r\n1,2\n\n";
    // Added by itself because a zero byte inside a literal would end the string there.
    content.push_back('\0');
    content += "\xff\x80 tail";
    const std::string src = dir.Write("plain.csv", content);
    const std::string enc = dir.File("table.ens");
    const std::string dec = dir.File("back.csv");
    ASSERT_EQ(gEncryptFile(src, enc, "pass phrase"), 1);
    const std::string hex = TempDir::Read(enc);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_FALSE(hex.empty());
    // An existing destination must be replaced, and the permission check below then holds for an
    // overwritten file too.
    dir.Write("back.csv", "stale");
    ASSERT_EQ(gDecryptFile(enc, dec, "pass phrase"), 1);
    EXPECT_EQ(TempDir::Read(dec), content);
    struct stat st;
    ASSERT_EQ(stat(dec.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);  // the plain copy is the owner's only
    EXPECT_EQ(gDecryptFileToString(enc, "pass phrase"), content);
    EXPECT_EQ(gDecryptString(Lower(hex), "pass phrase"), content);
    EXPECT_EQ(gEncryptFileToString(dir.File("none"), "p"), "");
}

TEST(CryptTest, FailuresLeaveNoDestination)
{
    TempDir dir;
    const std::string hex = gEncryptString("secret rows", "right");
    const std::string enc = dir.Write("t.ens", hex);
    std::string tampered = hex;
    // Swaps one hex digit for a different one that is still valid: 'A' becomes 'B', anything else
    // becomes 'A'. The failure thus comes from the changed data and not from unreadable hex.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    const std::string bad = dir.Write("bad.ens", tampered);
    const std::string cut = dir.Write("cut.ens", hex.substr(0, hex.size() / 2));
    struct Case { std::string name, source, pass; };
    const Case cases[] = {{"wrong pass phrase", enc, "wrong"},
                          {"altered data", bad, "right"},
                          {"truncated data", cut, "right"},
                          {"empty pass phrase", enc, ""}};
    for (const Case& c : cases) {
        // Written anew for each case, since a failed decryption removes the old destination as
        // well.
        const std::string dst = dir.Write("out.csv", "stale");
        EXPECT_ANY_THROW(gDecryptFile(c.source, dst, c.pass)) << c.name;
        EXPECT_FALSE(TempDir::Exists(dst)) << c.name;
        EXPECT_THROW(gDecryptFileToString(c.source, c.pass), std::exception) << c.name;
    }
    EXPECT_EQ(gDecryptString(hex, "right"), "secret rows");
}

TEST(CryptTest, MissingSourceTouchesNothing)
{
    TempDir dir;
    const std::string dst = dir.Write("keep.csv", "keep");
    // A missing source is reported by 0 without a throw, and unlike a failed decryption it leaves
    // the destination alone.
    EXPECT_EQ(gDecryptFile(dir.File("none.ens"), dst, "p"), 0);
    EXPECT_EQ(gEncryptFile(dir.File("none.csv"), dst, "p"), 0);
    EXPECT_EQ(TempDir::Read(dst), "keep");
    EXPECT_EQ(gDecryptFileToString(dir.File("none.ens"), "p"), "");
}

TEST(CryptTest, PassPhraseBytesAllCount)
{
    // The explicit length keeps the zero byte and what follows it. If the phrase were cut there,
    // "ab" would decrypt the text.
    const std::string withNul("ab\0cd", 5);
    const std::string hex = gEncryptString("x", withNul);
    EXPECT_EQ(gDecryptString(hex, withNul), "x");
    EXPECT_ANY_THROW(gDecryptString(hex, "ab"));
    // Same plain text, fresh salt each time.
    EXPECT_NE(gEncryptString("x", "k"), gEncryptString("x", "k"));
}

TEST(SettingsTest, SecretsFromEnvironmentWithDefaults)
{
    unsetenv("ORV_PRESET_PASSPHRASE");
    unsetenv("ORV_DIGEST_MARKER");
    EXPECT_EQ(gPresetPassPhrase().size(), 9u);
    EXPECT_EQ(gDigestMarker().size(), 7u);
    // The new values must show although both functions were called before, so neither may keep its
    // first answer.
    setenv("ORV_PRESET_PASSPHRASE", "other-pass", 1);
    setenv("ORV_DIGEST_MARKER", "MRK", 1);
    EXPECT_EQ(gPresetPassPhrase(), "other-pass");
    EXPECT_EQ(gDigestMarker(), "MRK");
    // The environment belongs to the whole process; later tests would otherwise see these values.
    unsetenv("ORV_PRESET_PASSPHRASE");
    unsetenv("ORV_DIGEST_MARKER");
}

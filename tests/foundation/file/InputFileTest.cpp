// The file layer every reader goes through: what it opens, what it refuses and why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/TempDir.h"
#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"

namespace {

using orvtest::TempDir;

TEST(InputFile, OpensOnlyRegularFilesWithinTheBound)
{
    TempDir dir;
    const std::string text = dir.Write("text.txt", "abc\r\nde\n");
    const std::string empty = dir.Write("empty.txt", "");
    const std::string fifo = dir.File("fifo");
    // Nothing ever opens the writing end, and this test runs without a child process, so an open
    // that waited for a writer would hang it here.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(0, ::symlink(text.c_str(), link.c_str()));
    // Together with link.txt this shows that a link is judged by its target: one to a text file
    // opens, one to a device is refused.
    const std::string toZero = dir.File("zero.txt");
    ASSERT_EQ(0, ::symlink("/dev/zero", toZero.c_str()));

    struct TCase {
        const char* what;
        std::string path;
        int64_t maxBytes;
        bool opens;
        // The expected bytes where opens is true; otherwise the reason, which must follow directly
        // after the path in the error text.
        const char* contentOrReason;
    };
    // The text "abc\r\nde\n" is 3 + 2 + 2 + 1 = 8 bytes, so a bound of 8 still opens it and 7 does
    // not: the bound is inclusive. CR LF comes back unchanged.
    const TCase cases[] = {
        {"a text file", text, ORV::MAX_TEXT_FILE_BYTES, true, "abc\r\nde\n"},
        {"an empty file", empty, ORV::MAX_TEXT_FILE_BYTES, true, ""},
        {"a link to a text file", link, ORV::MAX_TEXT_FILE_BYTES, true, "abc\r\nde\n"},
        {"a file at the bound", text, 8, true, "abc\r\nde\n"},
        {"a file over the bound", text, 7, false, " is larger than 7 bytes"},
        {"an endless device", "/dev/zero", ORV::MAX_TEXT_FILE_BYTES, false, " is not a regular file (a device)"},
        {"a link to an endless device", toZero, ORV::MAX_TEXT_FILE_BYTES, false, " is not a regular file (a device)"},
        {"an empty device", "/dev/null", ORV::MAX_TEXT_FILE_BYTES, false, " is not a regular file (a device)"},
        {"a FIFO without a writer", fifo, ORV::MAX_TEXT_FILE_BYTES, false, " is not a regular file (a FIFO)"},
        {"a directory", dir.Path(), ORV::MAX_TEXT_FILE_BYTES, false, " is not a regular file (a directory)"},
        {"a missing file", dir.File("none"), ORV::MAX_TEXT_FILE_BYTES, false,
         " cannot be opened: No such file or directory"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content must be gone in both cases: replaced on success, cleared on refusal.
        std::string bytes = "stale", error;
        EXPECT_EQ(c.opens, ORV::gReadInputFile(c.path, bytes, &error, c.maxBytes));
        if (c.opens) {
            EXPECT_EQ(c.contentOrReason, bytes);
        } else {
            EXPECT_EQ("", bytes);
            EXPECT_EQ(c.path + c.contentOrReason, error);
        }
    }
}

TEST(InputFile, StreamReadsFromTheStartAndSizeIsTheFilesSize)
{
    TempDir dir;
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    const std::string path = dir.Write("data.bin", std::string("\0\1\2\3\4", 5));
    ORV::TInputFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(5, file.Size());
    EXPECT_EQ(0, std::fgetc(file.Stream()));
    std::vector<unsigned char> rest;
    // ReadAll goes on from the stream's position: fgetc has taken byte 0, so 1 to 4 remain.
    ASSERT_TRUE(file.ReadAll(rest));
    EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4}), rest);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A closed file makes ReadAll return false.
    EXPECT_FALSE(file.ReadAll(rest));
}

}  // namespace

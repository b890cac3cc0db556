/*
 * Checks the path, file, directory, wildcard, environment, copy and time helpers against a real
 * file system. Tests that need files make a temporary directory of their own, so they share
 * nothing on disk. Most tests run a table of local Case rows through one loop that prints the
 * failing input, so a new rule is usually one new row. The environment variables and the time zone
 * belong to the whole process, and the tests that change them do so before calling the helper that
 * reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/TempDir.h"
#include "foundation/FileUtil.h"
#include "foundation/TException.h"
#include "foundation/TimeUtil.h"

using namespace ORV;
using orvtest::TempDir;

namespace {

// Gives an empty string when getcwd fails, for example when the path is longer than the buffer.
std::string Cwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Sets the access and the modification time to the same instant, since utimensat takes them as a
// pair. A failed ASSERT leaves only this helper; the calling test goes on, already marked as
// failed.
void SetMTime(const std::string& path, time_t sec, long nsec)
{
    struct timespec times[2];
    times[0].tv_sec = sec;
    times[0].tv_nsec = nsec;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// Blanks around a name are ignored, and a directory is found when its name ends in either kind of
// slash but not without one. The working directory is compared after each call, so a helper that
// tests a directory by changing into it would fail here.
TEST(FileUtilTest, FileExistsNeverMovesCurrentDirectory)
{
    TempDir dir;
    const std::string file = dir.Write("file.txt", "x");
    mkdir(dir.File("sub").c_str(), 0755);
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    mkfifo(dir.File("fifo").c_str(), 0644);
    const std::string cwd = Cwd();
    struct Case { std::string path; bool exists; };
    const Case cases[] = {
        {file, true},
        {"  " + file + "  ", true},
        {"", false},
        {"   ", false},
        {dir.File("sub/"), true},
        {dir.File("sub"), false},  // a directory is never a file
        {dir.File("sub\\"), true},
        {dir.File("missing.txt"), false},
        {dir.File("*.txt"), false},
        {dir.File("fifo"), true},   // opens without blocking
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gFileExists(c.path), c.exists) << '[' << c.path << ']';
        EXPECT_EQ(Cwd(), cwd) << c.path;
    }
    // Unlike "sub" above, this directory is found without a separator at its end; the star in its
    // name makes the difference. The "*.txt" row shows that a star alone is not enough when
    // nothing bears that name.
    mkdir(dir.File("a*b").c_str(), 0755);
    EXPECT_TRUE(gFileExists(dir.File("a*b")));
}

// Only a regular file the process may read, named exactly: no directory, FIFO or blanks around.
TEST(FileUtilTest, ReadableFileIsARegularFileNamedExactly)
{
    TempDir dir;
    const std::string file = dir.Write("file.txt", "x");
    mkdir(dir.File("sub").c_str(), 0755);
    mkfifo(dir.File("fifo").c_str(), 0644);
    struct Case { std::string path; bool readable; };
    // The FIFO and the name with blanks, both accepted by gFileExists, are refused here, so the
    // two functions cannot stand in for each other.
    const Case cases[] = {
        {file, true},
        {" " + file, false},
        {"", false},
        {dir.File("sub"), false},
        {dir.File("sub/"), false},
        {dir.File("missing.txt"), false},
        {dir.File("fifo"), false},
        {dir.File("file.txt/"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gIsReadableFile(c.path), c.readable) << '[' << c.path << ']';
}

// The directory part keeps its last separator, of either kind, and is "./" when there is none, so
// directory plus name is again a usable path. The extension starts at the last dot of the name
// itself: "a.b.c" gives "a.b", the dot in "dir.old/name" does not count, and ".cfg" leaves an
// empty base.
TEST(FileUtilTest, PathParts)
{
    struct Case { std::string path; std::string dirName; std::string base; std::string baseExt; };
    const Case cases[] = {
        {"a/b/c.txt", "a/b/", "c", "c.txt"},
        {"a\\b", "a\\", "b", "b"},
        {"/x", "/", "x", "x"},
        {"c.txt", "./", "c", "c.txt"},
        {"", "./", "", ""},
        {"dir/name.ext", "dir/", "name", "name.ext"},
        {"a.b.c", "./", "a.b", "a.b.c"},
        {"dir.old/name", "dir.old/", "name", "name"},
        {"dir/.cfg", "dir/", "", ".cfg"},
        {"mixed\\dir/file.s4p", "mixed\\dir/", "file", "file.s4p"},
        {"trailing/", "trailing/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gFileDirName(c.path), c.dirName) << c.path;
        EXPECT_EQ(gFileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(gFileBaseName(c.path, true), c.baseExt) << c.path;
    }
}

// The form of the name counts as well as the disk: the existing temporary directory is refused
// without its final slash, while "nothing*" is accepted for its wildcard though nothing of that
// name was made.
TEST(FileUtilTest, IsDirectory)
{
    TempDir dir;
    dir.Write("f", "");
    struct Case { std::string path; bool isDir; };
    const Case cases[] = {{dir.Path() + "/", true}, {dir.Path(), false}, {"", false}, {"nothing*", true},
                          {dir.File("f/"), false}, {dir.File("nope/"), false}};
    for (const Case& c : cases)
        EXPECT_EQ(gIsDirectory(c.path), c.isDir) << c.path;
}

TEST(FileUtilTest, FileSizeAndNotNewer)
{
    TempDir dir;
    const std::string empty = dir.Write("empty", "");
    const std::string five = dir.Write("five", "12345");
    // A size of 0 stands for an empty file, a missing one and a directory alike, so callers cannot
    // tell these apart by size.
    EXPECT_EQ(gFileSize(empty), 0);
    EXPECT_EQ(gFileSize(five), 5);
    EXPECT_EQ(gFileSize(dir.File("missing")), 0);
    EXPECT_EQ(gFileSize(dir.Path()), 0);

    const std::string older = dir.Write("older", "a");
    const std::string newer = dir.Write("newer", "b");
    // Two writes in quick succession may get equal time stamps, so the times are set by hand. They
    // share the second 1000000 and differ by 100 ns; a comparison of whole seconds would call them
    // equal and fail the second row.
    SetMTime(older, 1000000, 100);
    SetMTime(newer, 1000000, 200);  // differs by nanoseconds only
    struct Case { std::string first, second; bool notNewer; };
    // Equal times count as not newer, and so does a missing file on either side.
    const Case cases[] = {{older, newer, true}, {newer, older, false}, {older, older, true},
                          {dir.File("missing"), older, true}, {newer, dir.File("missing"), true},
                          {newer, dir.Path(), true}};
    for (const Case& c : cases)
        EXPECT_EQ(gFileNotNewer(c.first, c.second), c.notNewer) << c.first << " vs " << c.second;
}

TEST(FileUtilTest, ListDirectoryAndFiles)
{
    TempDir dir;
    for (const char* n : {"line.s4p", "line.s10p", "a.txt", "b1"})
        dir.Write(n, "");
    mkdir(dir.File("sub").c_str(), 0755);
    // The old entry must be gone after the call: the list is replaced, not extended. A failed call
    // empties it too, as the check on "missing/" shows.
    std::vector<std::string> names = {"stale"};
    ASSERT_TRUE(gListDirectory(dir.Path() + "/", names));
    // A directory is read in no fixed order, so names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b1", "line.s10p", "line.s4p", "sub"}));
    EXPECT_FALSE(gListDirectory(dir.File("missing/"), names));
    EXPECT_TRUE(names.empty());

    struct Case { std::string path; std::vector<std::string> names; };
    // The return value is the number of names. "?" takes exactly one character, so "*.s?p" finds
    // line.s4p but not line.s10p, and subdirectories are listed along with files.
    const Case cases[] = {
        {dir.File("*.s?p"), {"line.s4p"}},
        {dir.File("*"), {"a.txt", "b1", "line.s10p", "line.s4p", "sub"}},
        {dir.Path(), {}},  // not directory-like without its separator
        {dir.Path() + "/", {"a.txt", "b1", "line.s10p", "line.s4p", "sub"}},
        {dir.File("nomatch*"), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        EXPECT_EQ(gListFiles(c.path, got), static_cast<int>(c.names.size())) << c.path;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.names) << c.path;
    }
}

// The pattern must cover the whole text: in "a*b*c" against "axxbyyc" the stars take "xx" and
// "yy", and without the final "c" there is no match. Among the edge cases, "[a-]" is a range open
// at the top, an unclosed "[abc" does not match "a", and a backslash at the end stands for itself.
TEST(FileUtilTest, WildcardMatch)
{
    struct Case { const char* pattern; const char* text; bool match; };
    const Case cases[] = {
        {"*.s?p", "line.s4p", true}, {"*.s?p", "line.s10p", false}, {"[a-c]*", "b1", true},
        {"[^a-c]*", "b1", false}, {"", "", true}, {"", "a", false}, {"*", "", true},
        {"a**b", "ab", true}, {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
        {"?", "", false}, {"[a-]", "z", true}, {"[a-]", "0", false}, {"[abc", "a", false},
        {"\\*", "*", true}, {"\\*", "a", false}, {"a\\", "a\\", true}, {"ABC", "abc", false},
        {"[xyz]?", "y9", true}, {"*[0-9]", "file7", true}, {"*[0-9]", "file", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gWildcardMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(FileUtilTest, MakeTempNameCreatesTheFile)
{
    TempDir dir;
    std::string templ = dir.File("tmpXXXXXX");
    std::vector<char> buf(templ.begin(), templ.end());
    // The name is rewritten in place, so the buffer is a writable copy, and the size passed
    // includes this terminator.
    buf.push_back('\0');
    ASSERT_EQ(gMakeTempName(buf.data(), buf.size()), buf.data());
    const std::string made = buf.data();
    EXPECT_NE(made, templ);
    EXPECT_EQ(made.size(), templ.size());
    EXPECT_TRUE(TempDir::Exists(made));
    struct stat st;
    // The file must already exist with access for its owner alone, so no other process can take
    // the name between choosing and opening it.
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The first file still exists, so the same template has to give a different name.
    std::string other = templ;
    ASSERT_TRUE(gMakeTempName(other));
    EXPECT_NE(other, made);

    char bad[] = "noXs";
    EXPECT_EQ(gMakeTempName(bad, sizeof bad), nullptr);
    // All six characters are X but no terminator follows; the size passed is what keeps the search
    // for the end inside the array.
    char unterminated[6] = {'X', 'X', 'X', 'X', 'X', 'X'};
    EXPECT_EQ(gMakeTempName(unterminated, sizeof unterminated), nullptr);
    // When no file can be made, the string must come back as it was given.
    std::string missingDir = dir.File("nodir/tmpXXXXXX");
    EXPECT_FALSE(gMakeTempName(missingDir));
    EXPECT_EQ(missingDir, dir.File("nodir/tmpXXXXXX"));
}

// A last part without a separator behind it is made a directory only when includeLast is set:
// "out/run1/data" otherwise stops at "out/run1". Backslashes separate too.
TEST(FileUtilTest, MakeDirectories)
{
    struct Case { std::string rel; bool includeLast; std::vector<std::string> dirs; std::string notMade; };
    const Case cases[] = {
        {"out/run1/", false, {"out", "out/run1"}, ""},
        {"out/run1/data", false, {"out", "out/run1"}, "out/run1/data"},
        {"out/run1/data", true, {"out", "out/run1", "out/run1/data"}, ""},
        {"w\\x\\", false, {"w", "w/x"}, ""},
    };
    for (const Case& c : cases) {
        // A new directory for each row, since the rows share "out/run1" and an earlier one would
        // hide a failure.
        TempDir dir;
        gMakeDirectories(dir.Path() + "/" + c.rel, c.includeLast);
        for (const std::string& d : c.dirs) {
            struct stat st;
            EXPECT_TRUE(stat(dir.File(d).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.rel << " -> " << d;
        }
        if (!c.notMade.empty())
            EXPECT_FALSE(TempDir::Exists(dir.File(c.notMade))) << c.rel;
    }
    // Neither path names a directory to make; these calls only have to return.
    gMakeDirectories("", true);
    gMakeDirectories("///", true);
}

// The default is for a variable that is not set; one set to nothing gives the empty string.
TEST(FileUtilTest, Environment)
{
    setenv("ORV_TEST_ENV_A", "value", 1);
    setenv("ORV_TEST_ENV_EMPTY", "", 1);
    unsetenv("ORV_TEST_ENV_NONE");
    EXPECT_EQ(gGetEnv("ORV_TEST_ENV_A", "d"), "value");
    EXPECT_EQ(gGetEnv("ORV_TEST_ENV_EMPTY", "d"), "");
    EXPECT_EQ(gGetEnv("ORV_TEST_ENV_NONE", "d"), "d");
    struct Case { const char* name; const char* text; bool eq; };
    // A null text asks only whether the variable is set. An unset variable does not equal the
    // empty string.
    const Case cases[] = {{"ORV_TEST_ENV_NONE", nullptr, false}, {"ORV_TEST_ENV_NONE", "", false},
                          {"ORV_TEST_ENV_A", nullptr, true}, {"ORV_TEST_ENV_A", "value", true},
                          {"ORV_TEST_ENV_A", "VALUE", false}, {"ORV_TEST_ENV_EMPTY", "", true}};
    for (const Case& c : cases)
        EXPECT_EQ(gEnvEquals(c.name, c.text), c.eq) << c.name;
}

TEST(FileUtilTest, CpuTimeGrows)
{
    const double t0 = gGetCPUTime();
    // Volatile keeps the compiler from dropping the loop, which has to use up measurable processor
    // time.
    volatile double sink = 0;
    for (int i = 0; i < 20000000; ++i)
        sink = sink + i * 0.5;
    const double t1 = gGetCPUTime();
    EXPECT_GE(t0, 0.0);
    EXPECT_GT(t1, t0);
}

TEST(FileUtilTest, CopiersKeepContentAndInsert)
{
    TempDir dir;
    // The long line, the CR LF ending and the last line without a newline check that the copy is
    // byte for byte.
    const std::string longLine(20000, 'q');
    const std::string content = "l1\nl2\r\n" + longLine + "\nlast";
    const std::string src = dir.Write("src.txt", content);
    const std::string dst = dir.File("dst.txt");
    EXPECT_TRUE(gCopyTextFile(src, dst));
    EXPECT_EQ(TempDir::Read(dst), content);
    EXPECT_FALSE(gCopyTextFile(dir.File("missing"), dir.File("dst2")));
    EXPECT_FALSE(TempDir::Exists(dir.File("dst2")));

    // Positions 3 and 7 are the starts of line 2 and line 3; 0 and -1 are passed over.
    EXPECT_TRUE(gCopyWithInsertions(src, {0, 3, -1, 7}, {"zero", "<A>", "neg", "<B>"}, 4, dst));
    EXPECT_EQ(TempDir::Read(dst), "l1\n<A>l2\r\n<B>" + longLine + "\nlast");
    // The count of 1 limits the insertions to the first, though two are given.
    EXPECT_TRUE(gCopyWithInsertions(src, {3, 7}, {"<A>", "<B>"}, 1, dst));
    EXPECT_EQ(TempDir::Read(dst), "l1\n<A>" + content.substr(3));

    // The position is set to -1 once its text is in, a value gCopyWithInsertions passes over.
    int64_t pos = 3;
    EXPECT_TRUE(gCopyWithInsertion(src, pos, "++", dst));
    EXPECT_EQ(TempDir::Read(dst), "l1\n++" + content.substr(3));
    EXPECT_EQ(pos, -1);
    // The source has 20012 bytes, so this position is not reached: the copy succeeds without the
    // text and the position stays.
    int64_t never = 100000;
    EXPECT_TRUE(gCopyWithInsertion(src, never, "++", dst));
    EXPECT_EQ(never, 100000);
    EXPECT_EQ(TempDir::Read(dst), content);
}

TEST(TimeUtilTest, TimeStampDigits)
{
    // The expected digits are UTC, so the zone is fixed, and tzset makes the C library take it up.
    setenv("TZ", "UTC0", 1);
    tzset();
    struct Case { long long epoch; const char* stamp; };
    // 2017-03-05 14:07:09 UTC and 1999-12-31 23:59:59 UTC.
    const Case cases[] = {{1488722829LL, "20170305140709"}, {946684799LL, "20991231235959"}};
    for (const Case& c : cases)
        EXPECT_EQ(gGetTimeStamp(c.epoch), c.stamp);
    const std::string now = gGetTimeStamp();
    ASSERT_EQ(now.size(), 14u);
    EXPECT_EQ(now.substr(0, 2), "20");
    EXPECT_TRUE(std::all_of(now.begin(), now.end(), ::isdigit));
    unsetenv("TZ");
    tzset();
}

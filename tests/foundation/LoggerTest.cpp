/*
 * Checks where the process's one logger sends each line: standard output, standard error, a log
 * file or a second stream, and what it adds, cuts or throws on the way. The fixture shuts the
 * logger down around each test and puts string buffers behind std::cout and std::cerr, so a test
 * logs through TLogger::Instance() and then reads what arrived. The second stream sees lines
 * whether or not the console is on, which makes it the usual place to check exact text. Fatal
 * lines and unknown message numbers end in a TException thrown by pointer, which ExpectThrow turns
 * into plain values.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "common/TempDir.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "foundation/TObject.h"

using namespace ORV;
using orvtest::TempDir;

namespace {

// A fresh logger per test with standard output and standard error captured.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logger outlives a single test, so what earlier code set in it is dropped before the
        // streams are redirected.
        TLogger::Shutdown();
        mOldOut = std::cout.rdbuf(mOut.rdbuf());
        mOldErr = std::cerr.rdbuf(mErr.rdbuf());
    }
    // The old buffers go back first: std::cout and std::cerr must not be left pointing into mOut
    // and mErr, which die with the fixture.
    void TearDown() override
    {
        std::cout.rdbuf(mOldOut);
        std::cerr.rdbuf(mOldErr);
        // The thread's second stream would outlive the fixture that owns it.
        TLogger::Instance().SetSecondStream(nullptr);
        TLogger::Shutdown();
    }
    // Runs f, expecting a TException* thrown; returns it as (message, location, code).
    template <class F>
    std::tuple<std::string, std::string, int> ExpectThrow(F f)
    {
        try {
            f();
        } catch (TException* e) {
            // The texts are copied into strings before the delete below, after which the pointers
            // from the exception may no longer be used.
            auto r = std::make_tuple(std::string(e->what()), std::string(e->Location()), e->Code());
            // The exception was thrown as a pointer, so whoever catches it has to free it.
            delete e;
            return r;
        }
        // ADD_FAILURE does not leave the function, so an empty result is returned and the caller's
        // comparisons still run.
        ADD_FAILURE() << "no TException";
        return {};
    }

    std::ostringstream mOut, mErr;
    // A member and not a local of the test, because TearDown still calls the logger after the
    // test's locals are gone.
    std::ostringstream mSecond;  // the second stream of a test
    std::streambuf* mOldOut = nullptr;
    std::streambuf* mOldErr = nullptr;
};

// Prints no line end, so the newline that ObjectLineAndShutdown finds in the file has to come from
// LogObject.
class TPrinted : public TObject {
public:
    void Print(std::ostream& os) const override { os << "printed"; }
};

}  // namespace

// With no log file open, the levels listed go to standard output, errors aside, and only while the
// console is on. FATAL has its own test because it throws.
TEST_F(LoggerTest, RoutingOfLogLines)
{
    TLogger& log = TLogger::Instance();
    std::ostringstream& second = mSecond;
    log.SetSecondStream(&second);
    struct Case { bool console; int level; std::string out, err; };
    const Case cases[] = {
        {false, TLogger::INFO, "", ""},  // before the console is on: second stream only
        {false, TLogger::ERROR, "", ""},
        {true, TLogger::INFO, "I hello 1\n", ""},
        {true, TLogger::DEBUG, "D hello 1\n", ""},
        {true, TLogger::WARNING, "W hello 1\n", ""},
        {true, TLogger::COMMUNICATION, "M hello 1\n", ""},
        {true, TLogger::COMMAND, "C hello 1\n", ""},
        {true, 8, "", ""},  // not below the threshold
    };
    for (const Case& c : cases) {
        // The buffers are emptied for each row, so that each comparison sees the output of one
        // call alone.
        mOut.str("");
        mErr.str("");
        second.str("");
        log.SetConsoleOutput(c.console);
        log.Log(c.level, "hello %d", 1);
        EXPECT_EQ(mOut.str(), c.out) << c.level;
        EXPECT_EQ(mErr.str(), c.err) << c.level;
        if (c.level < 8)
            EXPECT_EQ(second.str(), std::string(1, TLogger::TagLetter(c.level)) + " hello 1\n");
        else
            EXPECT_EQ(second.str(), "");
    }
}

// The line must be written before the exception leaves Log, and the exception carries the same
// text without the newline.
TEST_F(LoggerTest, FatalGoesToStandardErrorAndThrows)
{
    TLogger& log = TLogger::Instance();
    log.SetConsoleOutput(true);
    std::ostringstream& second = mSecond;
    log.SetSecondStream(&second);
    auto r = ExpectThrow([&] { log.Log(TLogger::FATAL, "broken %s", "x"); });
    EXPECT_EQ(std::get<0>(r), "F broken x");
    EXPECT_EQ(std::get<1>(r), "TLogger");
    EXPECT_EQ(std::get<2>(r), 348);
    EXPECT_EQ(mErr.str(), "F broken x\n");
    EXPECT_EQ(mOut.str(), "");
    EXPECT_EQ(second.str(), "F broken x\n");
}

// An open log file takes the place of the console: both standard streams stay empty although
// console output is on, even for the fatal line. The second stream still gets a copy.
TEST_F(LoggerTest, LogFileTakesEveryLine)
{
    TempDir dir;
    TLogger& log = TLogger::Instance();
    log.SetConsoleOutput(true);
    std::ostringstream& second = mSecond;
    log.SetSecondStream(&second);
    const std::string path = dir.File("run.log");
    // The result is a message number from the logger's own table: 6002 reads "OK." and 2001 is the
    // file error.
    EXPECT_EQ(log.OpenLogFile(path), 6002);
    EXPECT_EQ(log.LogFileName(), path);
    log.Log(TLogger::INFO, "%s", "one");
    ExpectThrow([&] { log.Log(TLogger::FATAL, "%s", "two"); });
    // The file is read while the logger still has it open, so each line has to be written out as
    // it is logged.
    EXPECT_EQ(TempDir::Read(path), "I one\nF two\n");
    EXPECT_EQ(mOut.str(), "");
    EXPECT_EQ(mErr.str(), "");
    EXPECT_EQ(second.str(), "I one\nF two\n");

    // A second file replaces the first.
    const std::string path2 = dir.File("run2.log");
    EXPECT_EQ(log.OpenLogFile(path2), 6002);
    log.Log(TLogger::ERROR, "three");
    EXPECT_EQ(TempDir::Read(path), "I one\nF two\n");
    EXPECT_EQ(TempDir::Read(path2), "E three\n");
}

// Instances that name a log file one after another (two lanes' proxies, say): a file that took
// the process's lines keeps them when it is named again, under any of its names; a file the
// process did not write to starts empty.
TEST_F(LoggerTest, LogFileNamedAgainKeepsTheLinesOfTheProcess)
{
    TempDir dir;
    TLogger& log = TLogger::Instance();
    const std::string a = dir.File("a.log"), b = dir.File("b.log"), old = dir.File("old.log");
    orvtest::WriteFile(old, "an earlier run\n");
    // The second step names a.log through "./", so files must be recognised by more than the text
    // of their path. a.log gathers "one", "two" and "four", while old.log loses the line it had
    // before this process wrote to it.
    const struct {
        std::string open;
        const char* line;
    } steps[] = {
        {a, "one"}, {dir.Path() + "/./a.log", "two"}, {b, "three"}, {a, "four"}, {old, "five"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(log.OpenLogFile(step.open), 6002) << step.open;
        // The name is reported as it was given, not in a resolved form.
        EXPECT_EQ(log.LogFileName(), step.open);
        log.Log(TLogger::INFO, "%s", step.line);
    }
    EXPECT_EQ(TempDir::Read(a), "I one\nI two\nI four\n");
    EXPECT_EQ(TempDir::Read(b), "I three\n");
    EXPECT_EQ(TempDir::Read(old), "I five\n");
}

// A failed open leaves the logger without a file, so the next line goes to the console and is not
// lost.
TEST_F(LoggerTest, LogFileThatDoesNotOpen)
{
    TempDir dir;
    TLogger& log = TLogger::Instance();
    log.SetConsoleOutput(true);
    EXPECT_EQ(log.OpenLogFile(dir.File("no/such/dir/x.log")), 2001);
    EXPECT_FALSE(log.HasLogFile());
    log.Log(TLogger::INFO, "still here");
    EXPECT_EQ(mOut.str(), "I still here\n");
    EXPECT_EQ(log.OpenLogFile(dir.Path()), 2001);
}

TEST_F(LoggerTest, LongTextIsCut)
{
    TLogger& log = TLogger::Instance();
    std::ostringstream& second = mSecond;
    log.SetSecondStream(&second);
    const std::string big(10000, 'z');
    struct Case { std::string arg; std::size_t lineLength; };
    // The limit is 4095 characters with the two of "I " included and the newline not: 4093 + 2
    // just fits, 4092 + 2 gives 4094, and the 10000 are cut.
    const Case cases[] = {{big, 4095}, {std::string(4093, 'y'), 4095}, {std::string(4092, 'y'), 4094}};
    for (const Case& c : cases) {
        second.str("");
        log.Log(TLogger::INFO, "%s", c.arg.c_str());
        const std::string line = second.str();
        ASSERT_EQ(line.size(), c.lineLength + 1);
        EXPECT_EQ(line.substr(0, 3), std::string("I ") + c.arg[0]);
        EXPECT_EQ(line.back(), '\n');
    }
    second.str("");
    log.LogMessage(TLogger::WARNING, 0, big.c_str());
    // The same limit holds here: 8 characters of "[W0000] ", 4087 of the text and the newline make
    // 4096.
    EXPECT_EQ(second.str().size(), 4096u);
    EXPECT_EQ(second.str().substr(0, 8), "[W0000] ");
}

TEST_F(LoggerTest, MessagesByNumber)
{
    TLogger& log = TLogger::Instance();
    std::ostringstream& second = mSecond;
    log.SetSecondStream(&second);
    struct Case { bool console; int level; int number; const char* arg; std::string line; bool toOut; bool toErr; };
    // Number 0 prints the argument as it is, so "%d" stays "%d"; other numbers take their text
    // from the table. With the console off an error still reaches standard error, which Log does
    // not do; with it on, the error goes to standard output instead.
    const Case cases[] = {
        {false, TLogger::INFO, 0, "text", "[I0000] text\n", false, false},
        {false, TLogger::ERROR, 2001, "", "[E2001] error when operating file IO.\n", false, true},
        {true, TLogger::ERROR, 6002, "", "[E6002] OK.\n", true, false},
        {true, TLogger::WARNING, 0, "%d", "[W0000] %d\n", true, false},
    };
    for (const Case& c : cases) {
        mOut.str("");
        mErr.str("");
        second.str("");
        log.SetConsoleOutput(c.console);
        log.LogMessage(c.level, c.number, c.arg);
        EXPECT_EQ(second.str(), c.line);
        EXPECT_EQ(mOut.str(), c.toOut ? c.line : "");
        EXPECT_EQ(mErr.str(), c.toErr ? c.line : "");
    }
    // COMMUNICATION writes nothing here; 6001 only stores its text.
    second.str("");
    log.LogMessage(TLogger::COMMUNICATION, 0, "quiet");
    log.LogMessage(TLogger::INFO, 6001, "stored");
    EXPECT_EQ(second.str(), "");
    // MessageTables expects "%s" under this number, so the stored text must not outlive this
    // test's logger.
    EXPECT_STREQ(log.FindMessage(6001), "stored");

    log.SetConsoleOutput(false);
    auto r = ExpectThrow([&] { log.LogMessage(TLogger::FATAL, 0, "dead"); });
    // Here the exception holds the bare text, without the "F " that Log puts in front.
    EXPECT_EQ(std::get<0>(r), "dead");
    EXPECT_EQ(std::get<2>(r), 298);
    EXPECT_EQ(mErr.str(), "[F0000] dead\n");
    // A number without a text throws even at level INFO.
    r = ExpectThrow([&] { log.LogMessage(TLogger::INFO, 1234); });
    EXPECT_EQ(std::get<0>(r), "Message descriptions not found.");
    EXPECT_EQ(std::get<2>(r), 495);

    mOut.str("");
    log.SetConsoleOutput(true);
    // LogText takes its argument literally, while LogInfo formats it as printf does; both write
    // number 0000.
    log.LogText("plain %s");
    log.LogInfo("n=%d", 3);
    log.LogDebug("d");
    EXPECT_EQ(mOut.str(), "[I0000] plain %s\n[I0000] n=3\n[D0000] d\n");
}

// FindMessage and TagMessage answer an unknown number or an empty tag with null, so their callers
// must check; BuiltinMessage throws instead.
TEST_F(LoggerTest, MessageTables)
{
    TLogger& log = TLogger::Instance();
    struct Case { int number; const char* text; };
    const Case cases[] = {{2001, "error when operating file IO."}, {6001, "%s"}, {6002, "OK."}, {0, nullptr},
                          {1000, nullptr}, {2002, nullptr}, {6003, nullptr}, {8001, nullptr}, {-5, nullptr},
                          {9999, nullptr}};
    for (const Case& c : cases) {
        const char* t = log.FindMessage(c.number);
        if (c.text)
            EXPECT_STREQ(t, c.text) << c.number;
        else
            EXPECT_EQ(t, nullptr) << c.number;
    }
    // The tag is a level letter followed by the number, so "I6002" finds the text of 6002.
    EXPECT_STREQ(log.TagMessage("I6002"), "OK.");
    EXPECT_EQ(log.TagMessage(""), nullptr);
    EXPECT_STREQ(TLogger::BuiltinMessage(2001), "error when operating file IO.");
    auto r = ExpectThrow([] { TLogger::BuiltinMessage(7); });
    EXPECT_EQ(std::get<0>(r), "Message descriptions not found.");
    // The letters stand in order of level from 1 on: level 1 is F and level 6, COMMUNICATION, is
    // M. Level 0 has no letter and gives a blank.
    const std::string tags = "FEWICMD";
    for (int level = 1; level <= 7; ++level)
        EXPECT_EQ(TLogger::TagLetter(level), tags[level - 1]);
    EXPECT_EQ(TLogger::TagLetter(0), ' ');
    EXPECT_STREQ(TLogger::LevelName(6), "COMMUNICATION");
}

TEST_F(LoggerTest, ObjectLineAndShutdown)
{
    TempDir dir;
    TLogger& log = TLogger::Instance();
    const std::string used = dir.File("used.log");
    log.OpenLogFile(used);
    log.LogObject(TPrinted());
    EXPECT_EQ(TempDir::Read(used), "printed\n");
    std::ostringstream second;
    // Text that was in the stream before the logger had it is cleared by Shutdown as well.
    second << "old";
    log.SetSecondStream(&second);
    TLogger::Shutdown();
    EXPECT_TRUE(TempDir::Exists(used));
    EXPECT_EQ(second.str(), "");

    // A log file that got no line is deleted at shutdown, whereas used.log, with its one line,
    // stays.
    const std::string empty = dir.File("empty.log");
    TLogger::Instance().OpenLogFile(empty);
    TLogger::Shutdown();
    EXPECT_FALSE(TempDir::Exists(empty));
    EXPECT_FALSE(TLogger::Instance().ConsoleOutput());
}

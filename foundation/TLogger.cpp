/*
 * Writes tagged lines to a log file, the console and a per-thread second stream, and throws a heap
 * TException after a FATAL line. Log and VLog put a letter tag before the text, while LogMessage
 * looks up a numbered text and adds a bracketed tag; LogInfo and its siblings use the second path
 * with number 0. The two paths choose their outputs by different rules. The logger is created on
 * demand behind an atomic pointer, and one recursive lock orders file and console writes. Shutdown
 * deletes the logger without taking that lock, so no other thread may be using it then.
 */
#include "foundation/TLogger.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>

#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/TObject.h"
#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

std::atomic<TLogger*> gLogger{nullptr};
// Guards the creation of the logger, its log file, the console writes and the message tables
// (recursive: an object printed into the log file may log).
std::recursive_mutex gLoggerLock;
// The calling thread's second stream.
thread_local std::ostream* tSecond = nullptr;

const char TAGS[] = {' ', 'F', 'E', 'W', 'I', 'C', 'M', 'D'};
const char* const NAMES[] = {"", "FATAL", "ERROR", "WARNING", "INFO", "COMMAND", "COMMUNICATION", "DEBUG"};

// Message ranges: a number n belongs to range r when START[r] < n < END[r].
const int RANGE_COUNT = 8;
// The bounds are exclusive: range 4 runs from 6000 to 6003 and so holds 6001 and 6002, while range
// 1, from 1000 to 1001, holds nothing. FindMessage needs the starts in ascending order.
const int RANGE_START[RANGE_COUNT] = {0, 1000, 2000, 4000, 6000, 7000, 8000, 9000};
const int RANGE_END[RANGE_COUNT] = {0, 1001, 2002, 4001, 6003, 7001, 8001, 9001};

const char* const TEXT_2001 = "error when operating file IO.";
const char* const TEXT_6001 = "%s";
const char* const TEXT_6002 = "OK.";

[[noreturn]] void Raise(const std::string& message, int line)
{
    TException* e = new TException(message.c_str(), "N/A", -1);
    e->SetLocation("TLogger", line);
    throw e;
}

std::string Cut(std::string text)
{
    if (text.size() > static_cast<std::size_t>(TLogger::MAX_TEXT))
        text.resize(static_cast<std::size_t>(TLogger::MAX_TEXT));
    return text;
}

}  // namespace

std::string gFormatLogText(const char* format, va_list args)
{
    return Cut(gVFormat(format, args));
}

TLogger& TLogger::Instance()
{
    TLogger* logger = gLogger.load(std::memory_order_acquire);
    if (logger)
        return *logger;
    std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
    // Checked again under the lock, since another thread may have created the logger while this
    // one waited. The release store pairs with the acquire load above, so a thread that sees the
    // pointer also sees the tables filled.
    logger = gLogger.load(std::memory_order_relaxed);
    if (!logger) {
        logger = new TLogger();
        gLogger.store(logger, std::memory_order_release);
    }
    return *logger;
}

void TLogger::SetSecondStream(std::ostream* stream)
{
    tSecond = stream;
}

std::ostream* TLogger::SecondStream() const
{
    return tSecond;
}

void TLogger::WriteSecond(const std::string& line)
{
    if (std::ostream* second = tSecond) {
        *second << line << '\n';
        second->flush();
    }
}

TLogger::TLogger()
{
    RebuildTables();
}

TLogger::~TLogger()
{
    if (mLogFile) {
        mLogFile->close();
        delete mLogFile;
        mLogFile = nullptr;
    }
}

void TLogger::RebuildTables()
{
    mRangeStart.assign(RANGE_START, RANGE_START + RANGE_COUNT);
    mTables.assign(RANGE_COUNT, std::vector<std::string>());
    for (int r = 0; r < RANGE_COUNT; ++r) {
        // Range 2 gives 2002 - 2000 - 1 = 1 slot, but range 0 gives -1, which the test below keeps
        // from becoming a huge unsigned size.
        const int count = RANGE_END[r] - RANGE_START[r] - 1;
        if (count > 0)
            mTables[r].resize(static_cast<std::size_t>(count));
    }
    mTables[2][0] = TEXT_2001;
    mTables[4][0] = TEXT_6001;
    mTables[4][1] = TEXT_6002;
}

char TLogger::TagLetter(int level)
{
    return (level >= 0 && level <= 7) ? TAGS[level] : ' ';
}

const char* TLogger::LevelName(int level)
{
    return (level >= 0 && level <= 7) ? NAMES[level] : "";
}

void TLogger::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try {
        VLog(level, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void TLogger::VLog(int level, const char* format, va_list args)
{
    // With the threshold at 8, levels up to DEBUG (7) pass. A level stopped here is neither
    // written nor thrown.
    if (level >= mThreshold)
        return;
    // The tag letter first, set apart from the text by a blank.
    std::string text(1, TagLetter(level));
    text += ' ';
    text += gVFormat(format, args);
    // The cut comes after the tag and blank were added, so they count towards MAX_TEXT and leave
    // at most 4093 characters for the message.
    text = Cut(text);
    WriteLine(level, text, true);
    // The exception carries the whole line with its tag, unlike LogMessage, which throws the bare
    // message.
    if (level == FATAL)
        Raise(text, 348);
}

// Uses one shared output at most: the log file if open, else standard error for FATAL, else the
// console if it is on. An open log file therefore keeps lines off the console.
void TLogger::WriteLine(int level, const std::string& line, bool fatalToStderr)
{
    {
        std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
        if (mLogFile) {
            *mLogFile << line << '\n';
            mLogFile->flush();
        } else if (level == FATAL && fatalToStderr) {
            std::cerr << line << '\n';
            std::cerr.flush();
        } else if (ConsoleOutput()) {
            std::cout << line << '\n';
            std::cout.flush();
        }
    }
    // Needs no lock, because the second stream pointer belongs to the calling thread.
    WriteSecond(line);
}

// Unlike WriteLine, the log file does not replace the console: a line can go to both. With the
// console off, FATAL and ERROR lines still reach standard error, even when the log file has taken
// them.
void TLogger::WriteMessageLine(int level, const std::string& line)
{
    {
        std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
        if (mLogFile) {
            *mLogFile << line << '\n';
            mLogFile->flush();
        }
        if (ConsoleOutput()) {
            std::cout << line << '\n';
            std::cout.flush();
        } else if (level == FATAL || level == ERROR) {
            std::cerr << line << '\n';
            std::cerr.flush();
        }
    }
    WriteSecond(line);
}

// Number 6002 at INFO gives "[I6002] OK."; number 0 gives "[I0000] " and the caller's text. A
// number without a text, such as 2002, throws whatever the level, provided the level is below the
// threshold.
void TLogger::LogMessage(int level, int number, ...)
{
    if (level >= mThreshold)
        return;
    const char* format = nullptr;
    if (number == 0 || number == 6001) {
        format = "%s";
    } else {
        std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
        format = FindMessage(number);
    }
    if (!format)
        Raise("Message descriptions not found.", 495);
    va_list args;
    va_start(args, number);
    std::string message;
    try {
        message = gFormatLogText(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    // Number 6001 only stores its text as the new message 6001, for FindMessage to return later.
    // It writes no line and does not throw, even at FATAL.
    if (number == 6001) {
        std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
        mTables[4][0] = message;
        return;
    }
    // The tag "[I0000] " takes 8 characters of the limit, leaving at most 4087 for the message in
    // the line.
    const std::string line = Cut(gFormat("[%c%04d] %s", TagLetter(level), number, message.c_str()));
    // COMMUNICATION messages stop here: they are formatted but reach no output, the second stream
    // included.
    if (level != COMMUNICATION)
        WriteMessageLine(level, line);
    if (level == FATAL)
        Raise(message, 298);
}

void TLogger::LogText(const char* text)
{
    LogMessage(INFO, 0, text ? text : "");
}

void TLogger::WriteStdout(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
    std::cout << text;
    std::cout.flush();
}

int TLogger::OpenLogFile(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
    TFileId id;
    // The identity is taken before the open below, which may create or empty the file. Comparing
    // identities instead of names also recognises the same file under another path.
    const bool exists = !path.empty() && os::FileIdentity(path, id.first, id.second);
    // Another instance naming the log in use (two lanes' proxies, say): it goes on as it is.
    if (mLogFile && mLogIdKnown && exists && id == mLogId) {
        mLogFileName = path;
        return 6002;
    }
    if (mLogFile) {
        mLogFile->close();
        delete mLogFile;
        mLogFile = nullptr;
    }
    // Cleared before the open, so that a failed one does not leave the closed file's identity
    // looking current.
    mLogIdKnown = false;
    mLogFileName = path;
    // A file that took this process's lines before keeps them; any other starts empty.
    const bool continued = exists && mLoggedFiles.count(id) != 0;
    std::ofstream* file =
        new std::ofstream(path, std::ios::out | (continued ? std::ios::app : std::ios::trunc));
    if (!file->is_open()) {
        delete file;
        return 2001;
    }
    // Keeps numbers printed into the log free of the global locale's separators.
    file->imbue(std::locale::classic());
    mLogFile = file;
    // Asked again after the open, because a file that was just created had no identity before.
    // Remembering it makes a later return to this file append: opening a, then b, then a keeps the
    // first lines of a.
    if (os::FileIdentity(path, mLogId.first, mLogId.second)) {
        mLogIdKnown = true;
        mLoggedFiles.insert(mLogId);
    }
    return 6002;
}

int TLogger::SetLogFile(std::ofstream* stream)
{
    std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
    // Handing in the stream already in use must not delete it.
    if (mLogFile && mLogFile != stream) {
        mLogFile->close();
        delete mLogFile;
    }
    mLogFile = stream;
    mLogIdKnown = false;
    return stream ? 6002 : 2001;
}

// Takes the last range starting at or below number, then indexes into it: 6002 gives range 4 and
// index 1, while 6000 gives index -1 and so null. The pointer refers to the table's own string and
// holds only until that text is replaced or the tables are rebuilt.
const char* TLogger::FindMessage(int number) const
{
    int r = -1;
    for (int i = 0; i < static_cast<int>(mRangeStart.size()); ++i)
        if (mRangeStart[i] <= number)
            r = i;
    if (r < 0)
        return nullptr;
    const int index = number - mRangeStart[r] - 1;
    if (index < 0 || index >= static_cast<int>(mTables[r].size()))
        return nullptr;
    return mTables[r][index].c_str();
}

// Reads the constants, so a text stored under 6001 by LogMessage does not show here.
const char* TLogger::BuiltinMessage(int number)
{
    switch (number) {
    case 2001: return TEXT_2001;
    case 6001: return TEXT_6001;
    case 6002: return TEXT_6002;
    default: Raise("Message descriptions not found.", 495);
    }
}

const char* TLogger::TagMessage(const char* tag) const
{
    // The first character is skipped without being checked; only the number after it selects the
    // message.
    if (!tag || !tag[0])
        return nullptr;
    int n = 0;
    if (!gReadInt(tag + 1, n))
        return nullptr;
    return FindMessage(n);
}

// The text is formatted before the threshold is tested, so a formatting failure surfaces even for
// a level that would be dropped.
#define ORV_LOG_BY_NUMBER(NAME, LEVEL)                                                            \
    void TLogger::NAME(const char* format, ...)                                                 \
    {                                                                                           \
        va_list args;                                                                           \
        va_start(args, format);                                                                 \
        std::string text;                                                                       \
        try {                                                                                   \
            text = gFormatLogText(format, args);                                                \
        } catch (...) {                                                                         \
            va_end(args);                                                                       \
            throw;                                                                              \
        }                                                                                       \
        va_end(args);                                                                           \
        if ((LEVEL) < mThreshold)                                                               \
            LogMessage((LEVEL), 0, text.c_str());                                               \
    }

ORV_LOG_BY_NUMBER(LogInfo, INFO)
ORV_LOG_BY_NUMBER(LogCommand, COMMAND)
ORV_LOG_BY_NUMBER(LogCommunication, COMMUNICATION)
ORV_LOG_BY_NUMBER(LogDebug, DEBUG)
#undef ORV_LOG_BY_NUMBER

void TLogger::LogObject(const TObject& obj)
{
    std::lock_guard<std::recursive_mutex> lock(gLoggerLock);
    if (!mLogFile)
        return;
    obj.Print(*mLogFile);
    *mLogFile << '\n';
    mLogFile->flush();
}

namespace {
// The logger goes (its log file closed) when this copy is unloaded.
struct TShutdownAtUnload {
    ~TShutdownAtUnload() { TLogger::Shutdown(); }
} gShutdownAtUnload;
}  // namespace

void TLogger::Shutdown()
{
    // Taking the pointer out in one step makes a second call do nothing and lets Instance() build
    // a new logger.
    TLogger* logger = gLogger.exchange(nullptr);
    if (!logger)
        return;
    if (logger->mLogFile) {
        // Closed first, so that buffered lines are on disk before the size decides whether the
        // file is removed.
        logger->mLogFile->close();
        delete logger->mLogFile;
        logger->mLogFile = nullptr;
        if (!logger->mLogFileName.empty() && gFileSize(logger->mLogFileName) == 0)
            gRemoveFile(logger->mLogFileName);
    }
    // Only string streams are emptied; another kind keeps its content, and a null pointer fails
    // both casts. The stream must still exist at this point, and it stays attached to the thread.
    if (auto* oss = dynamic_cast<std::ostringstream*>(tSecond))
        oss->str(std::string());
    else if (auto* ss = dynamic_cast<std::stringstream*>(tSecond))
        ss->str(std::string());
    delete logger;
}

}  // namespace ORV

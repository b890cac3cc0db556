// The process-wide logger.
//
// A line is the level's tag letter, a blank and the message ("E AMI_Init failed: ..."). It goes to the log file once one is
// open; otherwise FATAL lines go to standard error and the others to standard output while the
// console output is on. A copy goes to the second output stream of the thread that logs it, when
// that thread set one. A FATAL message throws a heap TException after it was written. Formats are
// always this library's own literals: outside text (paths, values, other libraries' messages) is
// passed as a "%s" argument. Any thread may log: the log file and the console take whole lines,
// one at a time.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ORV {

class TObject;

class TLogger {
public:
    enum Level {
        FATAL = 1,
        ERROR = 2,
        WARNING = 3,
        INFO = 4,
        COMMAND = 5,
        COMMUNICATION = 6,
        DEBUG = 7,
    };
    // Longest formatted text in characters; longer texts are cut.
    static constexpr int MAX_TEXT = 4095;

    // The single logger, created on first use; Shutdown ends it, and so does the unload of this
    // copy (or the end of the process).
    static TLogger& Instance();

    // Formats the text (printf conventions) and writes the tagged line.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void VLog(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // Writes "[<tag><number:04d>] <message>"; numbers 0 and 6001 take one "%s" argument.
    void LogMessage(int level, int number, ...);
    // LogMessage at INFO with number 0 and text as its argument.
    void LogText(const char* text);
    // Writes text to standard output as it stands, in one piece among the log's lines.
    void WriteStdout(const std::string& text);

    // Replaces the log file; 6002 when the file opened, else 2001 (no log file kept). A path that
    // names the open log file keeps it as it is; one that names a file the process logged to
    // before is continued: what the process wrote to its log is never emptied.
    int OpenLogFile(const std::string& path);
    // Replaces the log file by the given stream (taken over); 6002, or 2001 for null.
    int SetLogFile(std::ofstream* stream);
    const std::string& LogFileName() const { return mLogFileName; }
    bool HasLogFile() const { return mLogFile != nullptr; }

    void SetConsoleOutput(bool on) { mConsole.store(on, std::memory_order_relaxed); }
    bool ConsoleOutput() const { return mConsole.load(std::memory_order_relaxed); }
    // The calling thread's second output stream (owned elsewhere); null detaches it. Each thread
    // has its own: a capture set by one thread never sees another thread's lines.
    void SetSecondStream(std::ostream* stream);
    std::ostream* SecondStream() const;
    int Threshold() const { return mThreshold; }

    // Text of a message number (only 2001, 6001, 6002 have one).
    const char* FindMessage(int number) const;
    // The built-in texts of 2001, 6001 and 6002; any other number throws TException
    // "Message descriptions not found.".
    static const char* BuiltinMessage(int number);
    // The message of a tag text whose number follows its first character ("I6002").
    const char* TagMessage(const char* tag) const;
    // Tag letter of a level (' ' for 0 and anything outside 1..7).
    static char TagLetter(int level);
    static const char* LevelName(int level);

    // Each formats its text (at most MAX_TEXT characters) and hands it to LogMessage with number 0
    // at INFO, COMMAND, COMMUNICATION and DEBUG.
    void LogInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogCommunication(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes obj.Print output and a line end to the log file, when one is open.
    void LogObject(const TObject& obj);
    // Rebuilds the message, range and tag tables as the constructor does.
    void RebuildTables();
    // Deletes an empty log file, empties the calling thread's second stream and destroys the
    // logger; the next Instance() call creates a fresh one. No other thread may use it meanwhile.
    static void Shutdown();

    ~TLogger();

private:
    TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void WriteLine(int level, const std::string& line, bool fatalToStderr);
    void WriteMessageLine(int level, const std::string& line);

    // Writes a line to the calling thread's second stream, when it has one.
    static void WriteSecond(const std::string& line);

    typedef std::pair<uint64_t, uint64_t> TFileId;  // device, inode

    std::ofstream* mLogFile = nullptr;
    // The open log file's identity (none for a stream given to SetLogFile), and of every file
    // OpenLogFile opened.
    bool mLogIdKnown = false;
    TFileId mLogId;
    std::set<TFileId> mLoggedFiles;
    int mThreshold = 8;
    std::string mLogFileName;
    std::vector<std::vector<std::string>> mTables;
    std::vector<int> mRangeStart;
    std::atomic<bool> mConsole{false};
};

// Formats into at most TLogger::MAX_TEXT characters in the "C" locale.
std::string gFormatLogText(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Short aliases of the levels.
constexpr int LOG_FATAL = TLogger::FATAL;
constexpr int LOG_ERROR = TLogger::ERROR;
constexpr int LOG_WARNING = TLogger::WARNING;
constexpr int LOG_INFO = TLogger::INFO;
constexpr int LOG_COMMAND = TLogger::COMMAND;
constexpr int LOG_COMMUNICATION = TLogger::COMMUNICATION;
constexpr int LOG_DEBUG = TLogger::DEBUG;

}  // namespace ORV

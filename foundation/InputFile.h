// Every file the library reads goes through here: only regular files, opened without waiting
// (a FIFO or a device is refused, not read), and never more bytes than a bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ORV {

// Largest text file read whole: tables, settings, call records, network data, decks.
constexpr int64_t MAX_TEXT_FILE_BYTES = int64_t(1) << 30;
// Largest binary result file: raw and binary transient files.
constexpr int64_t MAX_DATA_FILE_BYTES = int64_t(1) << 34;

class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // Opens path (closing what was open). False, with Error() saying why, unless path names a
    // regular file of at most maxBytes bytes.
    bool Open(const std::string& path, int64_t maxBytes = MAX_TEXT_FILE_BYTES);
    void Close();
    bool IsOpen() const { return mFile != nullptr; }
    // The file's size when it was opened.
    int64_t Size() const { return mSize; }
    // The open file, positioned at its start after Open.
    std::FILE* Stream() const { return mFile; }
    // Every byte from the current position to the end; false (with Error()) on a read error or
    // when the file has grown beyond the bound since it was opened.
    bool ReadAll(std::string& bytes);
    bool ReadAll(std::vector<unsigned char>& bytes);
    // For a text file just opened: moves past a leading UTF-8 byte-order mark, else stays at the
    // start. True when the stream is positioned.
    bool SkipByteOrderMark();
    const std::string& Error() const { return mError; }

private:
    template <class Buffer>
    bool ReadInto(Buffer& bytes);

    std::FILE* mFile = nullptr;
    int64_t mSize = 0;
    int64_t mMaxBytes = 0;
    std::string mPath;
    std::string mError;
};

// The whole file in one call; false with the reason in error (when given).
bool gReadInputFile(const std::string& path, std::string& bytes, std::string* error = nullptr,
                    int64_t maxBytes = MAX_TEXT_FILE_BYTES);

// Removes a leading UTF-8 byte-order mark (EF BB BF, which Windows editors write) from text;
// true when there was one.
bool gSkipByteOrderMark(std::string& text);

// A text file whole, as gReadInputFile, without a leading byte-order mark. Every reader of text
// files reads through this (binary files keep all their bytes).
bool gReadInputText(const std::string& path, std::string& text, std::string* error = nullptr,
                    int64_t maxBytes = MAX_TEXT_FILE_BYTES);

}  // namespace ORV

// A field-solver input on its way in: the file is opened once, its modification time taken from
// the open file and its bytes read once; the solve goes on with the text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/InputFile.h"

namespace ORV {

class TFSvrInputFile {
public:
    // Opens the file at path as a regular file of at most the bound of a text file.
    explicit TFSvrInputFile(const std::string& path);
    TFSvrInputFile(const TFSvrInputFile&) = delete;
    TFSvrInputFile& operator=(const TFSvrInputFile&) = delete;

    // Whether the file at other opens and is newer than the input (false where either time is
    // unknown).
    bool OlderThan(const std::string& other) const;
    // Reads the bytes, a leading byte-order mark left out, and closes the file (a later call
    // answers as the first). False, with CannotRead() saying why, when the file did not open as a
    // regular file or its bytes did not read.
    bool Read();

    const std::string& Path() const { return mPath; }
    const std::string& Text() const { return mText; }
    // Why the file cannot be read: the cause of the failed open (the system's, or "not a regular
    // file") or of the failed read; empty when it opened and read.
    const std::string& CannotRead() const { return mCannotRead; }

private:
    std::string mPath;
    TInputFile mFile;
    bool mRead = false;
    bool mHasTime = false;
    int64_t mTime = 0;  // ns since the epoch
    std::string mText;
    std::string mCannotRead;
};

}  // namespace ORV

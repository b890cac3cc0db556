/*
 * Reads files into memory under a size bound, for text and binary callers alike. Open records the
 * path, the bound and any error, SkipByteOrderMark may then move the stream, and ReadAll takes
 * everything from the current position on. The free functions run that sequence on a local
 * TInputFile, which closes the stream on return.
 */
#include "foundation/InputFile.h"

#include "foundation/os/OsFile.h"

#include <algorithm>

namespace ORV {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string LargerThan(const std::string& path, int64_t maxBytes)
{
    return path + " is larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

TInputFile::~TInputFile()
{
    Close();
}

bool TInputFile::Open(const std::string& path, int64_t maxBytes)
{
    Close();
    mPath = path;
    mMaxBytes = maxBytes;
    mError.clear();
    mFile = os::OpenRegularFile(path, maxBytes, mSize, mError);
    return mFile != nullptr;
}

void TInputFile::Close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    mSize = 0;
}

template <class Buffer>
bool TInputFile::ReadInto(Buffer& bytes)
{
    bytes.clear();
    if (!mFile) {
        // After a failed Open the reason it left in mError is kept.
        if (mError.empty())
            mError = "no file is open";
        return false;
    }
    // The size at opening is a hint only: some regular files report 0 and still hold bytes.
    bytes.reserve(static_cast<std::size_t>(mSize));
    const std::size_t piece = std::size_t(1) << 16;
    for (;;) {
        const std::size_t have = bytes.size();
        // Checked before each further piece, so a file that keeps growing takes the buffer at most
        // one 64 KiB piece past the bound.
        if (static_cast<int64_t>(have) > mMaxBytes) {
            mError = LargerThan(mPath, mMaxBytes);
            bytes.clear();
            return false;
        }
        bytes.resize(have + piece);
        const std::size_t got = std::fread(&bytes[have], 1, piece, mFile);
        bytes.resize(have + got);
        if (got < piece)
            break;
    }
    if (std::ferror(mFile)) {
        mError = mPath + " could not be read";
        bytes.clear();
        return false;
    }
    // The loop's check misses the last, short piece: with a bound of 100, a file grown to 150
    // bytes arrives in one piece and is refused only here.
    if (static_cast<int64_t>(bytes.size()) > mMaxBytes) {
        mError = LargerThan(mPath, mMaxBytes);
        bytes.clear();
        return false;
    }
    return true;
}

bool TInputFile::ReadAll(std::string& bytes)
{
    return ReadInto(bytes);
}

bool TInputFile::ReadAll(std::vector<unsigned char>& bytes)
{
    return ReadInto(bytes);
}

bool TInputFile::SkipByteOrderMark()
{
    if (!mFile)
        return false;
    char head[3] = {0, 0, 0};
    const std::size_t got = std::fread(head, 1, 3, mFile);
    if (got == 3 && std::equal(head, head + 3, kByteOrderMark))
        return true;
    // The bytes read were text, or fewer than three, so the stream goes back for ReadAll to see
    // them.
    std::clearerr(mFile);
    return std::fseek(mFile, 0, SEEK_SET) == 0;
}

bool gSkipByteOrderMark(std::string& text)
{
    if (text.compare(0, 3, kByteOrderMark) != 0)
        return false;
    text.erase(0, 3);
    return true;
}

bool gReadInputText(const std::string& path, std::string& text, std::string* error, int64_t maxBytes)
{
    if (!gReadInputFile(path, text, error, maxBytes))
        return false;
    gSkipByteOrderMark(text);
    return true;
}

bool gReadInputFile(const std::string& path, std::string& bytes, std::string* error,
                    int64_t maxBytes)
{
    TInputFile file;
    const bool ok = file.Open(path, maxBytes) && file.ReadAll(bytes);
    if (!ok) {
        bytes.clear();
        if (error)
            *error = file.Error();
    }
    return ok;
}

}  // namespace ORV

#include "foundation/InputFile.h"

#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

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
        if (mError.empty())
            mError = "no file is open";
        return false;
    }
    // The size at opening is a hint only: some regular files report 0 and still hold bytes.
    bytes.reserve(static_cast<std::size_t>(mSize));
    const std::size_t piece = std::size_t(1) << 16;
    for (;;) {
        const std::size_t have = bytes.size();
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

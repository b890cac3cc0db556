#include "fsvr/driver/FSvrInputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

// Why a file that did not open as a regular text file cannot be read: the system's cause, "not a
// regular file", or the open's own (a file beyond the bound).
std::string unopened(const std::string& path, const std::string& openError)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::strerror(errno);
    return openError;
}

}  // namespace

TFSvrInputFile::TFSvrInputFile(const std::string& path) : mPath(path)
{
    if (mFile.Open(path)) {
        struct stat st {};
        mHasTime = ::fstat(fileno(mFile.Stream()), &st) == 0;
        mTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        return;
    }
    mCannotRead = unopened(path, mFile.Error());
    // A file that opens but is no regular one (a device, a pipe) still has its time.
    mHasTime = os::OpensForReading(path) && os::ModTimeNs(path, mTime);
}

bool TFSvrInputFile::OlderThan(const std::string& other) const
{
    int64_t time = 0;
    return mHasTime && os::OpensForReading(other) && os::ModTimeNs(other, time) && time > mTime;
}

bool TFSvrInputFile::Read()
{
    if (!mRead && mCannotRead.empty()) {
        if (mFile.ReadAll(mText))
            gSkipByteOrderMark(mText);
        else
            mCannotRead = mFile.Error();
        mFile.Close();
    }
    mRead = true;
    return mCannotRead.empty();
}

}  // namespace ORV

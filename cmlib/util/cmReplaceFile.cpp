#include "cmlib/util/cmReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ORV {

bool cmReplaceFile(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    std::string temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        std::string name = path + ".tmp" + std::to_string(long(getpid())) + "_" + std::to_string(attempt);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary = name;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (temporary.empty())
        return false;
    bool ok = false;
    try {
        ok = write(temporary);
    } catch (...) {
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace ORV

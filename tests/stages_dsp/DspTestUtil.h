// A fresh temporary folder per test, removed with its files.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ORV {
namespace dsptest {

// The destructor unlinks the entries and then removes the folder. It doesn't descend into
// subfolders, so tests should keep their files directly in Path().
class TTempDir {
public:
    TTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/orv-dsp-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated buffer.
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            mPath = buf.data();
    }
    ~TTempDir()
    {
        // An empty path means mkdtemp failed, so there is nothing to remove.
        if (mPath.empty())
            return;
        if (DIR* d = opendir(mPath.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    unlink((mPath + "/" + name).c_str());
            }
            closedir(d);
        }
        // rmdir takes only an empty folder, hence the unlinking first.
        rmdir(mPath.c_str());
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

}  // namespace dsptest
}  // namespace ORV

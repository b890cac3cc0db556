// A fresh temporary directory per test, removed with everything below it afterwards, and plain
// whole-file access for the tests that use it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvtest {

// The file's bytes; empty when it does not open.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes text byte for byte, replacing what the file held.
inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Names in a folder, without "." and "..", sorted; empty when it does not open.
inline std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TempDir {
public:
    // Made under $TMPDIR when it is set, otherwise under /tmp.
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        const std::string templ = std::string(base && *base ? base : "/tmp") + "/orv-test-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed for " + templ);
        mPath = buf.data();
    }
    ~TempDir()
    {
        nftw(mPath.c_str(),
             [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Writes content to the named file below the directory and returns its path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = File(name);
        WriteFile(path, content);
        return path;
    }
    static std::string Read(const std::string& path) { return ReadFile(path); }
    static bool Exists(const std::string& path) { return FileExists(path); }

private:
    std::string mPath;
};

}  // namespace orvtest

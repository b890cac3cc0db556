// A fresh temporary directory per test, removed with its content afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <ftw.h>
#include <unistd.h>

namespace orvtest {

// Makes a uniquely named directory under /tmp in its constructor and deletes the whole tree in its
// destructor, while the methods between build paths below it and move file content in and out byte
// for byte.
class TempDir {
public:
    TempDir()
    {
        // A writable array, because mkdtemp puts the chosen name over the six X characters in
        // place.
        char templ[] = "/tmp/orv-found-XXXXXX";
        if (!mkdtemp(templ))
            throw std::runtime_error("mkdtemp failed");
        mPath = templ;
    }
    ~TempDir()
    {
        // FTW_DEPTH hands over the content before its directory, as remove() fails on a directory
        // that is not empty. FTW_PHYS does not follow links, so a link to /dev/zero loses just the
        // link.
        nftw(mPath.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
             16, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would hold the same path, and whichever object died first would delete the directory
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Writes content byte for byte and returns the path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

private:
    std::string mPath;
};

}  // namespace orvtest

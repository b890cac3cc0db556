// Helpers of the waveform-file tests: a fresh temporary directory per test and file access.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <ftw.h>
#include <unistd.h>

namespace wfmtest {

class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/orv-wfm-XXXXXX";
        if (!mkdtemp(templ))
            throw std::runtime_error("mkdtemp failed");
        mPath = templ;
    }
    ~TempDir()
    {
        nftw(mPath.c_str(),
             [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path;
    }

private:
    std::string mPath;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string DataDir()
{
    return std::string(ORV_SOURCE_DIR) + "/tests/wfm/data/";
}

// Little-endian bytes of doubles, for raw bodies.
inline std::string Doubles(std::initializer_list<double> values)
{
    std::string s;
    for (double v : values)
        s.append(reinterpret_cast<const char*>(&v), 8);
    return s;
}

}  // namespace wfmtest

// A fresh temporary directory per test, removed with its files afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace ORVTest {

// Gives a test a directory of its own under /tmp for the object's lifetime, with helpers that read
// and write whole files by path. The constructor creates the directory, File() only joins a name
// to its path, and the destructor deletes the tree.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer.
        std::string templ = "/tmp/orv-proxy-XXXXXX";
        if (!mkdtemp(&templ[0]))
            throw std::runtime_error("mkdtemp failed");
        mPath = templ;
    }
    ~TTempDir()
    {
        const std::string cmd = "rm -rf '" + mPath + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace ORVTest

// A fresh temporary directory per test, removed with its contents afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvtest {

class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvami-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            mPath = made;
    }
    ~TTempDir()
    {
        std::error_code ec;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    std::string mPath;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvtest

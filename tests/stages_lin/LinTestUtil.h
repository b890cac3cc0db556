// Small fixtures of the linear-stage tests: a temporary folder and a model built from a
// parameter string.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "ami/stage/TSubStage.h"

namespace ORV {
namespace lintest {

// A fresh folder under the system's temporary folder, removed with its files.
class TTempDir {
public:
    TTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/orv-lin-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            mPath = buf.data();
    }
    ~TTempDir()
    {
        if (mPath.empty())
            return;
        if (DIR* d = opendir(mPath.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    unlink((mPath + "/" + name).c_str());
            }
            closedir(d);
        }
        rmdir(mPath.c_str());
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A built-in model from "(name " + items + ")" with the given sample interval and bit time.
struct TModelFixture {
    TAMIParam tree;
    std::unique_ptr<TAMIModel> model;

    TModelFixture(const std::string& items, double dt, double bitTime)
    {
        tree.Parse("(lintest " + items + ")");
        model.reset(TAMIModel::BuildModel(tree, "lintest", dt, bitTime));
    }
    TSubStage* Stage(size_t i = 0) const
    {
        return model && i < model->Chain().size() ? model->Chain()[i] : nullptr;
    }
    template <class T>
    T* As(size_t i = 0) const
    {
        return dynamic_cast<T*>(Stage(i));
    }
};

}  // namespace lintest
}  // namespace ORV

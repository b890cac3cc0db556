/*
 * Places a stage's deck and result, writes the deck and cleans up at the end. The first WriteDeck
 * calls Place, which settles the folder for the object's lifetime; later decks overwrite the same
 * file. The flags record what was made, and the destructor removes only that.
 */
#include "cmlib/spice/TSpiceFiles.h"

#include "foundation/TLogger.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ORV {

namespace {

const char* const kKeepFiles = "ORVANE_SPICEAMI_KEEPSPC";
const char* const kBaseName = "ORVAMISPC";

// Empties the stage's own temporary folder (the simulator may leave files of its own there)
// and removes it.
void removePrivateFolder(const std::string& folder)
{
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            struct stat st {};
            std::string path = folder + name;
            // lstat looks at a link itself, so a link to a folder is unlinked and its target left
            // alone.
            if (name != "." && name != ".." && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                ::unlink(path.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

} // namespace

TSpiceFiles::~TSpiceFiles()
{
    if (std::getenv(kKeepFiles))
        return;
    if (mWroteDeck)
        std::remove(DeckPath().c_str());
    if (mWroteResult)
        std::remove(ResultPath().c_str());
    // Guarded by mPrivateDir so that the work directory is not emptied.
    if (mPrivateDir)
        removePrivateFolder(mFileDir);
}

std::string TSpiceFiles::FileDir() const { return mPlaced ? mFileDir : mSettings.workDir; }

// The name is appended without a separator, so a folder text that is not empty must end in a
// slash.
std::string TSpiceFiles::DeckPath() const { return FileDir() + kBaseName + ".sp"; }

std::string TSpiceFiles::ResultPath() const
{
    return FileDir() + kBaseName + (mSettings.hspice ? ".tr0" : ".raw");
}

bool TSpiceFiles::Place()
{
    if (mPlaced)
        return true;
    if (std::getenv(kKeepFiles)) {
        mFileDir = mSettings.workDir;
        mPlaced = true;
        return true;
    }
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so folder
    // holds the real name afterwards.
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/orvspice-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: cannot make a temporary folder %s",
                                folder.c_str());
        // mPlaced stays false, so the next deck tries again.
        return false;
    }
    mFileDir = folder + "/";
    mPrivateDir = true;
    mPlaced = true;
    return true;
}

bool TSpiceFiles::WriteDeck(const std::vector<std::string>& lines, std::string& deckPath)
{
    if (!Place())
        return false;
    deckPath = DeckPath();
    std::ofstream out(deckPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: cannot write deck %s",
                                deckPath.c_str());
        return false;
    }
    // Set before the lines are written, so that a partly written deck is removed too.
    mWroteDeck = true;
    for (const std::string& l : lines)
        out << l << '\n';
    // Closing flushes the buffer, so a full disk may show only in the check after it.
    out.close();
    if (!out) {
        TLogger::Instance().Log(TLogger::ERROR, "SPICE stage: cannot write deck %s",
                                deckPath.c_str());
        return false;
    }
    return true;
}

} // namespace ORV

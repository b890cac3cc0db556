/*
 * Makes and removes the temporary folder of a solve.
 */
#include "fsvr/driver/FSvrRunFolder.h"

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <vector>

#include "foundation/FileUtil.h"

namespace ORV {

std::string fsvrMakeRunFolder()
{
    std::string base = gGetEnv("TMPDIR");
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string templ = base + "/orv-fsvr-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return std::string();
    return buf.data();
}

void fsvrRemoveRunFolder(const std::string& folder)
{
    if (folder.empty()) return;
    // FTW_DEPTH visits a folder's contents before the folder, which must be empty to go. Returning
    // 0 keeps the walk going when one entry cannot be removed.
    nftw(folder.c_str(),
         [](const char* path, const struct stat*, int, struct FTW*) {
             std::remove(path);
             return 0;
         },
         16,
         FTW_DEPTH | FTW_PHYS);
}

}  // namespace ORV

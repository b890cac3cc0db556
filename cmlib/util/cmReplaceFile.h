// Replacing a file whole: the new content is written to a fresh file beside it, which then takes
// the file's place, so readers never see a half-written file.
#pragma once

#include <functional>
#include <string>

namespace ORV {

// Calls write with the path of a new empty file in path's folder (made by this call only, mode
// 0666 less the umask); when write returns true the file is renamed to path, otherwise it is
// removed. False when no file can be made there, write fails or the rename fails.
bool cmReplaceFile(const std::string& path, const std::function<bool(const std::string&)>& write);

} // namespace ORV

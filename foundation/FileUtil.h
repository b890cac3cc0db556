// File and path utilities. Both '/' and '\\' count as directory separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ORV {

// Trimmed path: a directory-like path (see gIsDirectory) exists when it names an existing
// directory; any other path exists when it names a regular file (or device) that opens for
// reading. Never changes the current directory.
bool gFileExists(const std::string& path);
// The path as given names a regular file that the process may read (no directory, FIFO or
// device; blanks are part of the name).
bool gIsReadableFile(const std::string& path);
// True when path contains '*', or ends with a separator and names an existing directory.
bool gIsDirectory(const std::string& path);
// The path up to and including its last separator; "./" when it holds none.
std::string gFileDirName(const std::string& path);
// The name behind the last separator, without its extension unless keepExtension.
std::string gFileBaseName(const std::string& path, bool keepExtension = false);
// Size in bytes; 0 when the file does not open; -1 when the seek fails.
int64_t gFileSize(const std::string& path);
// True when the first file's modification time is not later than the second's, or when either
// file does not open or its time cannot be read.
bool gFileNotNewer(const std::string& first, const std::string& second);
// Bare names of the entries of dir (ending with a separator), without "." and ".."; false when
// the directory cannot be listed or the listing stopped on an error.
bool gListDirectory(const std::string& dir, std::vector<std::string>& names);
// Names of a directory (path ending with a separator) or those matching a pattern 'dir/*.s?p'.
int gListFiles(const std::string& path, std::vector<std::string>& names);
// Whole-text wildcard match: '*', '?', '[set]', '[^set]', '\\x'; case counts.
bool gWildcardMatch(const std::string& pattern, const std::string& text);
// buffer holds a template ending in "XXXXXX"; the X are replaced in place and the file is
// created (empty, mode 0600) so that callers open that very file. Returns buffer, or null when
// the template is bad, does not fit capacity, or no file can be created.
char* gMakeTempName(char* buffer, std::size_t capacity);
// The same on a text; returns false (text unchanged) on failure.
bool gMakeTempName(std::string& nameTemplate);
// Creates every directory of the path's chain (the last part too when includeLast).
void gMakeDirectories(const std::string& path, bool includeLast);
// The variable's value, or def when it is not set.
std::string gGetEnv(const std::string& name, const std::string& def = std::string());
// False when unset; true when set and text is null; else whether the value equals text.
bool gEnvEquals(const char* name, const char* text = nullptr);
// Removes a file; true when it is gone afterwards.
bool gRemoveFile(const std::string& path);
// Replaces a file whole: calls write with the path of a new empty file in path's folder (made by
// this call only, mode 0666 less the umask); when write returns true the file is renamed to path,
// otherwise (also when write throws) it is removed. False when no file can be made there, write
// fails or the rename fails; readers of path never see a half-written file.
bool gReplaceFile(const std::string& path, const std::function<bool(const std::string&)>& write);

// Copies a text file in pieces that never cross a line end; true when the source exists.
bool gCopyTextFile(const std::string& source, const std::string& destination);
// As gCopyTextFile, writing texts[k] when the copy has read exactly up to positions[k]
// (positions of 0 or less are passed over). count limits the pairs used.
bool gCopyWithInsertions(const std::string& source, const std::vector<int64_t>& positions,
                         const std::vector<std::string>& texts, int count,
                         const std::string& destination);
// One insertion; position becomes -1 once the text was written.
bool gCopyWithInsertion(const std::string& source, int64_t& position, const std::string& text,
                        const std::string& destination);

}  // namespace ORV

// POSIX file, time, process and environment services.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace ORV {
namespace os {

// Whether path names an existing directory / regular or other non-directory file.
bool IsDirectory(const std::string& path);
bool IsNonDirectory(const std::string& path);
// Whether path names a non-directory that opens for reading (never blocks on a FIFO).
bool OpensForReading(const std::string& path);
// Opens path for reading without waiting (a FIFO is not waited for) when it names a regular file
// of at most maxBytes bytes; sets size. Null with the reason in error otherwise.
std::FILE* OpenRegularFile(const std::string& path, int64_t maxBytes, int64_t& size,
                           std::string& error);
// Opens path without waiting and seeks to its end: the end offset; 0 when it does not open, -1
// when the seek fails (a FIFO, for one).
int64_t SeekEnd(const std::string& path);
// Whether path names a directory the process may enter (search permission).
bool CanEnterDirectory(const std::string& path);
// The device and inode of the file path names (the same for every name of one file); false when
// stat fails.
bool FileIdentity(const std::string& path, uint64_t& device, uint64_t& inode);
// Modification time in nanoseconds since the epoch; false when stat fails.
bool ModTimeNs(const std::string& path, int64_t& ns);
// Bare entry names of a directory (no "." or ".."); complete is false when reading stopped on an
// error. False when the directory cannot be opened.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names, bool& complete);
// mkstemp on templ (ending in "XXXXXX"), closing the descriptor; false on failure.
bool MakeTempFile(std::string& templ);
// User plus system CPU seconds of the process; false on failure.
bool CpuSeconds(double& seconds);
// Local broken-down time of t; false on failure.
bool LocalTime(std::time_t t, std::tm& out);
// Environment value, or null when unset.
const char* GetEnv(const char* name);
bool Unlink(const std::string& path);
bool MakeDirectory(const std::string& path);

}  // namespace os
}  // namespace ORV

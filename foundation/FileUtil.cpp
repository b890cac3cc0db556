/*
 * Answers questions about paths, lists and matches names, and creates, replaces and copies files,
 * mostly on top of the os layer. Paths may use either slash, and a trailing backslash is turned
 * into '/' before a directory call. Wildcard patterns are first cut into tokens and then matched
 * against the text, and gListFiles filters a directory listing this way. The copy functions share
 * one loop that calls back after each piece, which is where insertions are written.
 */
#include "foundation/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "foundation/InputFile.h"
#include "foundation/StrUtil.h"
#include "foundation/os/OsFile.h"

namespace ORV {

namespace {

const char* const SEPARATORS = "/\\";

bool EndsWithSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// A trailing backslash stands for the directory separator.
std::string NativeDirPath(const std::string& path)
{
    std::string p = path;
    // All trailing backslashes together become one '/', while a path ending in '/' is returned as
    // it is.
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    if (p.size() != path.size())
        p += '/';
    return p;
}

}  // namespace

bool gFileExists(const std::string& path)
{
    std::string p = path;
    strTrim(p);
    if (p.empty())
        return false;
    // A path with '*' takes this branch too, since gIsDirectory accepts it without looking at the
    // disk.
    if (gIsDirectory(p))
        return os::CanEnterDirectory(NativeDirPath(p));
    return os::OpensForReading(p);
}

bool gIsReadableFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

bool gIsDirectory(const std::string& path)
{
    if (path.find('*') != std::string::npos)
        return true;
    // Without a trailing separator the answer is false even for an existing directory.
    if (EndsWithSeparator(path))
        return os::IsDirectory(NativeDirPath(path));
    return false;
}

std::string gFileDirName(const std::string& path)
{
    const std::size_t s = path.find_last_of(SEPARATORS);
    if (s == std::string::npos)
        return "./";
    return path.substr(0, s + 1);
}

std::string gFileBaseName(const std::string& path, bool keepExtension)
{
    const std::size_t sep = path.find_last_of(SEPARATORS);
    const std::size_t dot = path.rfind('.');
    const std::size_t begin = (sep == std::string::npos) ? 0 : sep + 1;
    std::size_t end = (keepExtension || dot == std::string::npos) ? path.size() : dot;
    // The last dot may belong to a folder: in "a.b/c" it lies before the name, so the whole "c" is
    // kept.
    if (end < begin)
        end = path.size();
    return path.substr(begin, end - begin);
}

int64_t gFileSize(const std::string& path)
{
    return os::SeekEnd(path);
}

bool gFileNotNewer(const std::string& first, const std::string& second)
{
    if (!os::OpensForReading(first) || !os::OpensForReading(second))
        return true;
    int64_t t1 = 0, t2 = 0;
    if (!os::ModTimeNs(first, t1) || !os::ModTimeNs(second, t2))
        return true;
    return t1 <= t2;
}

bool gListDirectory(const std::string& dir, std::vector<std::string>& names)
{
    names.clear();
    bool complete = false;
    if (!os::ListDirectory(NativeDirPath(dir), names, complete))
        return false;
    return complete;
}

int gListFiles(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    const bool pattern = path.find('*') != std::string::npos;
    std::string dir;
    if (pattern) {
        dir = gFileDirName(path);
    } else {
        if (!gIsDirectory(path))
            return 0;
        dir = path;
        if (!EndsWithSeparator(dir))
            dir += '/';
    }
    std::vector<std::string> listed;
    gListDirectory(dir, listed);
    const std::size_t sep = path.find_last_of(SEPARATORS);
    // Only the part behind the last separator serves as the pattern; a '*' in the folder part is
    // not expanded here.
    const std::string namePattern = (sep == std::string::npos) ? path : path.substr(sep + 1);
    for (const std::string& name : listed)
        if (!pattern || gWildcardMatch(namePattern, name))
            names.push_back(name);
    return static_cast<int>(names.size());
}

namespace {

// One pattern token that matches exactly one character ('*' is handled by the matcher).
struct TWildToken {
    enum Kind { STAR, ANY, SET, CHAR, NOTHING } kind = CHAR;
    unsigned char ch = 0;
    bool negate = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;

    bool Matches(unsigned char c) const
    {
        switch (kind) {
        case ANY: return true;
        case CHAR: return c == ch;
        case SET: {
            bool in = false;
            for (const auto& r : ranges)
                if (c >= r.first && c <= r.second)
                    in = true;
            // With "[^a-c]" and 'b', in and negate are both true, so the character is refused.
            return in != negate;
        }
        default: return false;
        }
    }
};

std::vector<TWildToken> Tokenize(const std::string& pattern)
{
    std::vector<TWildToken> tokens;
    const std::size_t n = pattern.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        TWildToken t;
        if (c == '*') {
            // A run of '*' means the same as one, so it becomes a single token.
            while (i < n && pattern[i] == '*')
                ++i;
            t.kind = TWildToken::STAR;
            tokens.push_back(t);
            continue;
        }
        if (c == '?') {
            t.kind = TWildToken::ANY;
            ++i;
        } else if (c == '\\') {
            // The character behind a backslash stands for itself, as in "\*"; a backslash at the
            // very end of the pattern is an ordinary character.
            t.ch = (i + 1 < n) ? static_cast<unsigned char>(pattern[i + 1]) : '\\';
            i += (i + 1 < n) ? 2 : 1;
        } else if (c == '[') {
            std::size_t j = i + 1;
            t.kind = TWildToken::SET;
            if (j < n && pattern[j] == '^') {
                t.negate = true;
                ++j;
            }
            bool closed = false;
            while (j < n) {
                const unsigned char a = static_cast<unsigned char>(pattern[j]);
                // A ']' closes the set even in first place, so "[]" matches no character and "[^]"
                // matches any one.
                if (a == ']') {
                    closed = true;
                    ++j;
                    break;
                }
                if (j + 1 < n && pattern[j + 1] == '-') {
                    if (j + 2 < n && pattern[j + 2] == ']') {
                        // '[a-]': from a up, and the set ends here
                        t.ranges.push_back({a, 255});
                        closed = true;
                        j += 3;
                        break;
                    }
                    if (j + 2 < n) {
                        // Both ends belong to the range, and '-' here takes three pattern
                        // characters at once.
                        t.ranges.push_back({a, static_cast<unsigned char>(pattern[j + 2])});
                        j += 3;
                        continue;
                    }
                }
                t.ranges.push_back({a, a});
                ++j;
            }
            // An unclosed set has used up the rest of the pattern, and its token matches nothing,
            // so the pattern as a whole fails for every text.
            if (!closed)
                t.kind = TWildToken::NOTHING;
            i = j;
        } else {
            t.ch = c;
            ++i;
        }
        tokens.push_back(t);
    }
    return tokens;
}

}  // namespace

bool gWildcardMatch(const std::string& pattern, const std::string& text)
{
    const std::vector<TWildToken> tokens = Tokenize(pattern);
    // Every token but '*' matches exactly one character, so backtracking to the last '*' suffices.
    std::size_t ti = 0, si = 0;
    std::size_t starToken = std::string::npos, starText = 0;
    while (si < text.size()) {
        if (ti < tokens.size() && tokens[ti].kind == TWildToken::STAR) {
            starToken = ti++;
            starText = si;
        } else if (ti < tokens.size() && tokens[ti].Matches(static_cast<unsigned char>(text[si]))) {
            ++ti;
            ++si;
        } else if (starToken != std::string::npos) {
            // The last '*' takes one more character and matching restarts behind it. For "*ab" on
            // "aab", 'b' fails against the second 'a'; the star then takes the first 'a' and "ab"
            // fits.
            ti = starToken + 1;
            si = ++starText;
        } else {
            return false;
        }
    }
    // A '*' left over at the end matches the empty rest; any other token left over makes the match
    // fail.
    while (ti < tokens.size() && tokens[ti].kind == TWildToken::STAR)
        ++ti;
    return ti == tokens.size();
}

char* gMakeTempName(char* buffer, std::size_t capacity)
{
    if (!buffer || capacity == 0)
        return nullptr;
    const std::size_t len = strnlen(buffer, capacity);
    // No terminator within capacity means that the buffer holds no complete template.
    if (len >= capacity)
        return nullptr;
    std::string name(buffer, len);
    if (!os::MakeTempFile(name) || name.size() != len)
        return nullptr;
    // Only len bytes are copied back, which is why the name must keep its length; the terminator
    // already in the buffer stays in place.
    std::memcpy(buffer, name.data(), len);
    return buffer;
}

bool gMakeTempName(std::string& nameTemplate)
{
    return os::MakeTempFile(nameTemplate);
}

void gMakeDirectories(const std::string& path, bool includeLast)
{
    std::string native = path;
    for (char& c : native)
        if (c == '\\')
            c = '/';
    // Leading slashes are skipped so that the root itself is not taken for a part to create.
    std::size_t p = native.find_first_not_of('/');
    if (p == std::string::npos)
        return;
    for (;;) {
        if (p + 1 >= native.size())
            return;
        const std::size_t q = native.find('/', p + 1);
        if (q == std::string::npos) {
            if (includeLast)
                os::MakeDirectory(native);
            return;
        }
        // Parents come before children: "/a/b/c" creates "/a", then "/a/b". A part followed by a
        // separator is created here whatever includeLast says, so "a/b/" creates "a/b" in either
        // case. Failures are not reported to the caller.
        os::MakeDirectory(native.substr(0, q));
        p = q;
    }
}

std::string gGetEnv(const std::string& name, const std::string& def)
{
    const char* v = os::GetEnv(name.c_str());
    return v ? std::string(v) : def;
}

bool gEnvEquals(const char* name, const char* text)
{
    const char* v = os::GetEnv(name);
    if (!v)
        return false;
    if (!text)
        return true;
    return std::strcmp(v, text) == 0;
}

bool gRemoveFile(const std::string& path)
{
    os::Unlink(path);
    // The state afterwards decides, not the result of the unlink, so a file that was already
    // absent counts as removed.
    return !os::IsNonDirectory(path);
}

bool gReplaceFile(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    std::string temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        // The temporary file lies beside path so that the rename stays within one folder. The
        // process id and the attempt number vary the name.
        std::string name = path + ".tmp" + std::to_string(long(getpid())) + "_" + std::to_string(attempt);
        // O_EXCL makes the open fail when the name exists, so two threads that try the same name
        // cannot both get it.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary = name;
        } else if (errno != EEXIST) {
            // Only a name already taken is worth another attempt; other errors end the call.
            return false;
        }
    }
    if (temporary.empty())
        return false;
    bool ok = false;
    try {
        ok = write(temporary);
    } catch (...) {
        ok = false;
    }
    // The rename puts the finished file in place of path in one step, so write must have its data
    // out before it returns true.
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

namespace {

const std::size_t COPY_PIECE = 8195;

// Copies source to destination piece by piece (a piece ends after a line feed or at COPY_PIECE
// characters); after each piece, insert(bytesRead, out) may write text.
template <class Insert>
bool CopyPieces(const std::string& source, const std::string& destination, Insert insert)
{
    if (!gFileExists(source))
        return false;
    TInputFile in;
    // From here on the result is true: it tells that the source exists, not that the copy was
    // made.
    if (!in.Open(source))
        return true;
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return true;
    std::string piece;
    int64_t consumed = 0;
    for (;;) {
        piece.clear();
        int c;
        // Both limits are tested before fgetc, so no character is read and then lost. The byte
        // limit also ends the copy of a longer source.
        while (piece.size() < COPY_PIECE && consumed + int64_t(piece.size()) < MAX_TEXT_FILE_BYTES &&
               (c = std::fgetc(in.Stream())) != EOF) {
            piece.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
        // Nothing was read, either at the end of the source or at the byte limit.
        if (piece.empty())
            break;
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        consumed += static_cast<int64_t>(piece.size());
        insert(consumed, out);
    }
    return true;
}

}  // namespace

bool gCopyTextFile(const std::string& source, const std::string& destination)
{
    return CopyPieces(source, destination, [](int64_t, std::ostream&) {});
}

bool gCopyWithInsertions(const std::string& source, const std::vector<int64_t>& positions,
                         const std::vector<std::string>& texts, int count,
                         const std::string& destination)
{
    // The shorter list sets the number of pairs, and a negative count leaves it at that.
    std::size_t n = std::min(positions.size(), texts.size());
    if (count >= 0 && static_cast<std::size_t>(count) < n)
        n = static_cast<std::size_t>(count);
    // k lives outside the callback and carries on from piece to piece, so positions should ascend.
    // With positions 5 and 3 and pieces ending at 4 and 8, both texts are written at 8, because 3
    // waits behind 5.
    std::size_t k = 0;
    return CopyPieces(source, destination, [&](int64_t consumed, std::ostream& out) {
        // A position inside a piece is served at the end of that piece.
        while (k < n && (positions[k] <= 0 || positions[k] <= consumed)) {
            if (positions[k] > 0)
                out << texts[k];
            // The loop goes on to the next pair, so several positions within one piece are served
            // together in list order.
            ++k;
        }
    });
}

bool gCopyWithInsertion(const std::string& source, int64_t& position, const std::string& text,
                        const std::string& destination)
{
    return CopyPieces(source, destination, [&](int64_t consumed, std::ostream& out) {
        if (position > 0 && position <= consumed) {
            out << text;
            // The -1 prevents a second insertion at later pieces and tells the caller that the
            // text was written; a position beyond the end of the copy keeps its value.
            position = -1;
        }
    });
}

}  // namespace ORV

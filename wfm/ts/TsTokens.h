// The lines and tokens of a Touchstone file as its reader sees them, and the text of a refusal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ORV {

inline bool tsIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// One line of the file as a range, trimmed, with any trailing '!' comment cut off.
struct TTsLine {
    const char* b;
    const char* e;
    int tokens;
    long number;  // in the file, from 1
};

// Why the file is refused: "<path>, line <n>: <cause>" (without a line when there is none).
std::string tsRefusalText(const std::string& path, long line, const std::string& cause);

// A token as a finite number; one that is not wholly one is thrown as the refusal naming the
// file, the line and the token.
double tsTokenValue(const std::string& path, long line, const char* b, const char* e, const char* what);

int tsCountTokens(const char* b, const char* e);

// Splits text at blanks and tabs.
std::vector<std::string> tsWords(std::string text);

// Reads the tokens of data lines in order and converts them; a token that is not wholly a
// finite number is thrown as the refusal naming the file, the line and the token.
class TTsTokenStream {
public:
    TTsTokenStream(const std::vector<TTsLine>& lines, const std::string& path) : mLines(lines), mPath(path) {}

    // Starts at line i.
    void Seek(std::size_t i)
    {
        mLine = i;
        if (i < mLines.size())
            mAt = mLines[i].b;
    }
    std::size_t Line() const { return mLine; }
    // Tokens left on the current line.
    bool LineDone() const
    {
        const char* p = mAt;
        const char* e = mLines[mLine].e;
        while (p < e && tsIsBlank(*p))
            ++p;
        return p >= e;
    }
    // The next token of the current line; false when it has none left.
    bool Next(double& v)
    {
        const char* e = mLines[mLine].e;
        while (mAt < e && tsIsBlank(*mAt))
            ++mAt;
        if (mAt >= e)
            return false;
        const char* t = mAt;
        while (mAt < e && !tsIsBlank(*mAt))
            ++mAt;
        v = tsTokenValue(mPath, mLines[mLine].number, t, mAt, "value");
        return true;
    }
    long LineNumber() const { return mLine < mLines.size() ? mLines[mLine].number : 0; }

private:
    const std::vector<TTsLine>& mLines;
    const std::string& mPath;
    std::size_t mLine = 0;
    const char* mAt = nullptr;
};

}  // namespace ORV

// The tabular RLGC file (".lcf"): model blocks "MODEL "name"" ... "END", frequency blocks opened
// by "FREQ = f", rows "R i, j = value" (letters R, L, G, C in any case), "*" comment lines.
#include "cmlib/rlgc/lcfModel.h"
#include "cmlib/rlgc/lcfStore.h"

#include "cmlib/math/cmMatrix.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ORV {

namespace {

constexpr int END_OF_TEXT = -1;

// Characters from a text in memory or from a file read in blocks.
class TLcfChars {
public:
    TLcfChars(const char* text, size_t length) : mPos(text), mEnd(text + length) {}
    // A file read in blocks of kBlock bytes into buffer.
    TLcfChars(FILE* file, char* buffer) : mFile(file), mBuffer(buffer), mPos(buffer), mEnd(buffer) {}

    static constexpr size_t kBlock = 1 << 16;

    int Peek()
    {
        if (mPos == mEnd && !Refill())
            return END_OF_TEXT;
        return static_cast<unsigned char>(*mPos);
    }
    int Get()
    {
        int c = Peek();
        if (c != END_OF_TEXT)
            ++mPos;
        return c;
    }
    void SkipBlanks()
    {
        for (int c = Peek(); c == ' ' || c == '\t'; c = Peek())
            ++mPos;
    }
    // Up to and including the next line feed.
    void SkipLine()
    {
        for (int c = Get(); c != END_OF_TEXT && c != '\n'; c = Get()) {
        }
    }
    // Blanks, then a line end (a carriage return, a line feed or both) or the end of the text.
    bool AtLineEnd()
    {
        SkipBlanks();
        int c = Peek();
        if (c == '\r') {
            Get();
            c = Peek();
        }
        if (c == '\n') {
            Get();
            return true;
        }
        return c == END_OF_TEXT;
    }

private:
    bool Refill()
    {
        if (!mFile)
            return false;
        size_t got = std::fread(mBuffer, 1, kBlock, mFile);
        mPos = mBuffer;
        mEnd = mBuffer + got;
        return got > 0;
    }

    FILE* mFile = nullptr;
    char* mBuffer = nullptr;
    const char* mPos;
    const char* mEnd;
};

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A number: the run of characters a number may hold, read whole by the library's number grammar,
// then rounded to the nearest single-precision value (the format's precision) and widened. A value
// beyond the single-precision range does not read; one below it is the nearest value there.
bool readNumber(TLcfChars& in, double& value)
{
    char token[LCF_MAX_TOKEN + 1];
    std::size_t len = 0;
    for (int c = in.Peek(); isDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
         c = in.Peek()) {
        if (len == std::size_t(LCF_MAX_TOKEN))
            return false;
        token[len++] = char(in.Get());
    }
    double d = 0.0;
    if (len == 0 || !gReadReal(std::string_view(token, len), d, TNumberPolicy{false}) ||
        !(std::fabs(d) <= double(FLT_MAX)))
        return false;
    value = double(float(d));
    return true;
}

// An index from 1 to LCF_MAX_LINES.
bool readIndex(TLcfChars& in, int& index)
{
    int c = in.Peek();
    if (!isDigit(c))
        return false;
    long v = 0;
    for (; isDigit(c); c = in.Peek()) {
        in.Get();
        v = v * 10 + (c - '0');
        if (v > LCF_MAX_LINES)
            return false;
    }
    index = int(v);
    return index >= 1;
}

bool expect(TLcfChars& in, int what)
{
    in.SkipBlanks();
    if (in.Peek() != what)
        return false;
    in.Get();
    in.SkipBlanks();
    return true;
}

// Work matrices of the block being read (R, L, G, C) with the entries the file gave; they grow
// in steps of 5 from 8 and keep their entries.
class TLcfWork {
public:
    ~TLcfWork()
    {
        for (int k = 0; k < 4; ++k) {
            matFree(mCapacity, &mValues[k]);
            freeMask(mGiven[k]);
        }
    }
    bool Grow(int needed)
    {
        int capacity = mCapacity ? mCapacity : 8;
        while (capacity < needed)
            capacity += 5;
        if (capacity == mCapacity)
            return true;
        for (int k = 0; k < 4; ++k) {
            double** values = nullptr;
            matAlloc(capacity, capacity, &values);
            unsigned char** given = newMask(capacity);
            if (!values || !given) {
                matFree(capacity, &values);
                freeMask(given);
                return false;
            }
            for (int i = 0; i < mCapacity; ++i)
                for (int j = 0; j < mCapacity; ++j) {
                    values[i][j] = mValues[k][i][j];
                    given[i][j] = mGiven[k][i][j];
                }
            matFree(mCapacity, &mValues[k]);
            freeMask(mGiven[k]);
            mValues[k] = values;
            mGiven[k] = given;
        }
        mCapacity = capacity;
        return true;
    }
    void Set(int k, int i, int j, double v)
    {
        mValues[k][i][j] = v;
        mGiven[k][i][j] = 1;
    }
    void Clear(int n)
    {
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    mValues[k][i][j] = 0.0;
                    mGiven[k][i][j] = 0;
                }
    }
    double** const* Values() const { return mValues; }
    unsigned char** const* Given() const { return mGiven; }

private:
    // One block: the row pointers followed by the cells.
    static unsigned char** newMask(int n)
    {
        size_t rows = size_t(n) * sizeof(unsigned char*);
        auto* block = static_cast<unsigned char*>(std::calloc(1, rows + size_t(n) * size_t(n)));
        if (!block)
            return nullptr;
        auto** mask = reinterpret_cast<unsigned char**>(block);
        for (int i = 0; i < n; ++i)
            mask[i] = block + rows + size_t(i) * size_t(n);
        return mask;
    }
    static void freeMask(unsigned char**& mask)
    {
        std::free(mask);
        mask = nullptr;
    }

    int mCapacity = 0;
    double** mValues[4] = {nullptr, nullptr, nullptr, nullptr};
    unsigned char** mGiven[4] = {nullptr, nullptr, nullptr, nullptr};
};

class TLcfParser {
public:
    TLcfParser(TLcfChars& in, cmPool** pool, lcfModel** head) : mIn(in), mPool(pool), mHead(head) {}

    int Run()
    {
        if (!mWork.Grow(8))
            return LCF_NO_MEMORY;
        for (;;) {
            mIn.SkipBlanks();
            int c = mIn.Peek();
            if (c == END_OF_TEXT)
                return mModel ? LCF_SYNTAX : LCF_OK;
            if (c == '\r' || c == '\n') {
                mIn.Get();
                continue;
            }
            if (c == '*') {
                mIn.SkipLine();
                continue;
            }
            char word[8];
            int len = 0;
            bool longWord = false;
            for (c = mIn.Peek(); isLetter(c); c = mIn.Peek()) {
                mIn.Get();
                if (len < int(sizeof word) - 1)
                    word[len++] = char(std::toupper(c));
                else
                    longWord = true;
            }
            word[len] = '\0';
            if (longWord)
                word[0] = '\0';  // no keyword is that long
            int code = LCF_OK;
            if (std::strcmp(word, "MODEL") == 0)
                code = Model();
            else if (std::strcmp(word, "FREQ") == 0)
                code = Freq();
            else if (std::strcmp(word, "END") == 0)
                code = End();
            else if (mModel)
                code = Row(len == 1 ? word[0] : '\0');
            else
                mIn.SkipLine();  // text outside model blocks
            if (code != LCF_OK)
                return code;
        }
    }

private:
    int Model()
    {
        if (mModel)
            return LCF_MODEL_OPEN;
        for (int c = mIn.Peek(); c == ' ' || c == '\t' || c == '"' || c == '='; c = mIn.Peek())
            mIn.Get();
        char name[LCF_MAX_TOKEN + 1];
        int len = 0;
        for (int c = mIn.Peek(); c >= '!' && c <= '~' && c != '"'; c = mIn.Peek()) {
            if (len == LCF_MAX_TOKEN)
                return LCF_NO_NAME;
            name[len++] = char(mIn.Get());
        }
        if (mIn.Peek() != '"')
            return LCF_NO_NAME;
        mIn.Get();
        mIn.AtLineEnd();
        mModel = lcfNewModel(mPool, name, size_t(len));
        if (!mModel)
            return LCF_NO_MEMORY;
        mTail = nullptr;
        mSize = 0;
        mFreq = 0.0;
        mHadFreq = false;
        return LCF_OK;
    }

    int Freq()
    {
        if (!mModel)
            return LCF_BAD_FREQ;
        if (mSize != 0) {
            int code = Store();
            if (code != LCF_OK)
                return code;
        }
        double f = 0.0;
        if (!expect(mIn, '=') || !readNumber(mIn, f) || !mIn.AtLineEnd())
            return LCF_BAD_FREQ;
        if (mHadFreq && mFreq > f)
            return LCF_FREQ_ORDER;
        mFreq = f;
        mHadFreq = true;
        return LCF_OK;
    }

    int End()
    {
        if (!mModel)
            return LCF_END_OUTSIDE;
        int code = Store();
        if (code == LCF_SYNTAX)
            return LCF_INVALID;
        if (code != LCF_OK)
            return code;
        for (const lcfPoint* p = mModel->first; p; p = p->next) {
            const int n = mModel->lineCount;
            if (lcfCheckMatrix(p->R, n, true) != LCF_OK || lcfCheckMatrix(p->G, n, true) != LCF_OK ||
                lcfCheckMatrix(p->L, n, false) != LCF_OK || lcfCheckMatrix(p->C, n, false) != LCF_OK)
                return LCF_INVALID;
        }
        lcfAppendModel(mHead, mModel);
        mModel = nullptr;
        mTail = nullptr;
        mSize = 0;
        mFreq = 0.0;
        mHadFreq = false;
        return LCF_OK;
    }

    // A matrix row of the open model: letter, i "," j "=" value, end of line.
    int Row(char letter)
    {
        int i = 0, j = 0;
        double v = 0.0;
        mIn.SkipBlanks();
        if (!readIndex(mIn, i) || !expect(mIn, ',') || !readIndex(mIn, j) || !expect(mIn, '=') ||
            !readNumber(mIn, v) || !mIn.AtLineEnd())
            return LCF_SYNTAX;
        const int k = letter == 'R' ? LCF_R : letter == 'L' ? LCF_L : letter == 'G' ? LCF_G
                                                                   : letter == 'C' ? LCF_C : -1;
        if (k < 0)
            return LCF_SYNTAX;
        const int top = i > j ? i : j;
        if (!mWork.Grow(top))
            return LCF_NO_MEMORY;
        mWork.Set(k, i - 1, j - 1, v);
        if (top > mSize)
            mSize = top;
        return LCF_OK;
    }

    // The pending block as a point at the current frequency; the work matrices are emptied.
    int Store()
    {
        static const double kUnit[4] = {1.0, 1.0, 1.0, 1.0};
        mCells += 4L * mSize * mSize;
        if (mCells > LCF_MAX_CELLS)
            return LCF_TOO_LARGE;
        double** const* values = mWork.Values();
        unsigned char** const* given = mWork.Given();
        double** const src[4] = {values[0], values[1], values[2], values[3]};
        unsigned char** const mask[4] = {given[0], given[1], given[2], given[3]};
        int code = lcfAddPoint(mPool, mModel, &mTail, mSize, src, kUnit, mask, mFreq);
        mWork.Clear(mSize);
        return code;
    }

    TLcfChars& mIn;
    cmPool** mPool;
    lcfModel** mHead;
    TLcfWork mWork;
    lcfModel* mModel = nullptr;  // the open model, not yet in the list
    lcfPoint* mTail = nullptr;
    int mSize = 0;  // largest index of the open model so far
    double mFreq = 0.0;
    bool mHadFreq = false;
    long mCells = 0;  // matrix cells stored so far
};

} // namespace

int lcfParseText(const char* text, size_t length, cmPool** pool, lcfModel** head)
{
    if (!pool || !head || (!text && length))
        return LCF_CANNOT_OPEN;
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {  // a byte-order mark
        text += 3;
        length -= 3;
    }
    TLcfChars in(text ? text : "", length);
    return TLcfParser(in, pool, head).Run();
}

int lcfParseFile(const char* path, cmPool** pool, lcfModel** head)
{
    if (!path || !pool || !head)
        return LCF_CANNOT_OPEN;
    TInputFile file;  // a regular file only, opened without waiting
    if (!file.Open(path) || !file.SkipByteOrderMark())
        return LCF_CANNOT_OPEN;
    int code = LCF_NO_MEMORY;
    if (char* buffer = static_cast<char*>(std::malloc(TLcfChars::kBlock))) {
        TLcfChars in(file.Stream(), buffer);
        code = TLcfParser(in, pool, head).Run();
        std::free(buffer);
    }
    return code;
}

} // namespace ORV

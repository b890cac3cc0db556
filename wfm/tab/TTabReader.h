// Reader of W-element table models: per frequency the four symmetric n x n matrices R, L, G, C.
#pragma once

#include <string>
#include <vector>

#include "wfm/core/TWfmReader.h"

namespace ORV {

// One frequency point: R, L, G, C, each n row arrays of n values.
typedef double*** TRlgcSet;

class TTabReader : public TWfmReader<TRlgcSet> {
public:
    explicit TTabReader(TMemMgr* mgr = nullptr);
    ~TTabReader() override;

    TWfmReader<TRlgcSet>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;
    bool Read(const std::string& path) override;  // Parse(path, true)

    // Parses the file named by text (isFile) or text itself split at line feeds. False when no
    // model card with an order and at least one point was found, an order or count is not a
    // whole integer in range, a table holds fewer values than it declares before the next card
    // or keyword, or a table's frequencies are negative or do not go up. Throws the text of a
    // value that does not read. Refusal() then tells why ("<file>, line <n>: <cause>").
    bool Parse(const std::string& text, bool isFile);
    // Reads m points of matrix k (0 R, 1 L, 2 G, 3 C) from lines[first] on (lineOffset + index
    // + 1 being a line's number in a refusal); returns the index of the line after the last one
    // read, or -1 (refusal set) when the lines hold fewer values or the frequencies do not go up.
    int ParseNumbers(int k, int m, const std::vector<std::string>& lines, int first, int lineOffset = 0);
    // The set of frequency f (within 1e-14), created and inserted in ascending order when absent.
    TRlgcSet PointAt(double f);
    void Dump(const std::string& path);

    int LineCount() const { return mLineCount; }
    const std::string& ModelName() const { return mModelName; }
    // "R", "L", "G", "C".
    static const std::string& MatrixName(int k);

    // Upper bounds of the order and of a DATA count.
    static const int MAX_ORDER = 4096;
    static const int MAX_POINTS = 10000000;

private:
    void FreeData();
    bool Fail();
    // Sets the refusal (line 0: the file as a whole) and fails.
    bool Refuse(int line, const std::string& cause);
    // The line count N of the model card; false (refused) when it is not 1 to MAX_ORDER.
    bool ReadOrder(const std::string& text, int line);

    int mLineCount = 0;
    std::string mModelName;
    std::vector<double> mFreqs;  // parallel to the items while parsing
    std::string mWhere;          // the file, or the text, that a refusal names
};

}  // namespace ORV

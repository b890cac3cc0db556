// Reader of binary block-form transient (".tr<n>") and AC (".ac<n>") result files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wfm/core/TWfmReader.h"

namespace ORV {

class TTr0Reader : public TWfmReader<double*> {
public:
    explicit TTr0Reader(TMemMgr* mgr = nullptr);
    TTr0Reader(TMemMgr* mgr, const std::string& path);
    ~TTr0Reader() override;

    TWfmReader<double*>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;
    // False for a file that does not open, has no result variable, no complete row, a value that
    // is not a finite number, or whose blocks do not fit in it; Refusal() then tells why
    // ("<file>: <cause>").
    bool Read(const std::string& path) override;
    // Column index (-1: the axis) re-read from the file into the first column's array.
    double* Data(int index) override;

    bool IsBigEndian() const { return mBigEndian; }
    const std::vector<bool>& ComplexFlags() const { return mComplexFlags; }

    // Upper bound of result variables a header may declare.
    static const int MAX_VARIABLES = 100000;

private:
    void FreeData();
    // Read's work; false with the cause set.
    bool ReadFile(const std::string& path, std::string& cause);

    bool mBigEndian = false;
    std::vector<bool> mComplexFlags;
};

}  // namespace ORV

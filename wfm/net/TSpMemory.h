// Network data built in memory from matrices a caller hands over (copied).
#pragma once

#include <vector>

#include "wfm/net/TSpReader.h"

namespace ORV {

class TSpMemory : public TSpReader {
public:
    explicit TSpMemory(TMemMgr* mgr = nullptr);

    TWfmReader<TCplxMatrix>* Create(TMemMgr* mgr) override;  // always null
    const TPatternList& FilePatterns() override;             // empty
    bool Read(const std::string& path) override;             // always false

    // Copies one frequency per matrix and each n x n matrix (n: the port count, set before).
    // With exactly one matrix it goes to item index, else item i holds matrix i.
    void Fill(const double* freqs, const std::vector<TCplxMatrix>& matrices, int index);
};

}  // namespace ORV

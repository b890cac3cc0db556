// In-memory waveform: a reader over arrays its caller owns, to be handed to a writer.
#pragma once

#include "wfm/core/TWfmReader.h"

namespace ORV {

class TWfmMemory : public TWfmReader<double*> {
public:
    explicit TWfmMemory(TMemMgr* mgr = nullptr);
    ~TWfmMemory() override;  // frees nothing it was given

    TWfmReader<double*>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;  // empty
    bool Read(const std::string& path) override;  // always false

    // Borrows the x array of count values.
    void SetAxis(double* x, int count);
    // Borrows a column of point-count values; returns the number of columns after the append.
    int AddColumn(double* column, const std::string& name);
};

}  // namespace ORV

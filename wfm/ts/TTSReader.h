// Reader of Touchstone files (".sNp", ".ts"), versions 1 and 2; values are stored as real and
// imaginary parts, matrix entry [i][j] being N_ij.
#pragma once

#include "wfm/net/TSpReader.h"

namespace ORV {

class TTSReader : public TSpReader {
public:
    explicit TTSReader(TMemMgr* mgr = nullptr);
    TTSReader(TMemMgr* mgr, const std::string& path);

    TWfmReader<TCplxMatrix>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;
    // False for a missing or empty file, a file without data, a point that ends early, or data
    // whose shape gives no port count. Throws the text of a number that does not read.
    bool Read(const std::string& path) override;

    // Upper bound of the port count taken from a name or a file.
    static const int MAX_PORTS = 1024;

private:
    void Fail();
};

}  // namespace ORV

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
    // False for a missing or empty file, a file without data, a point that ends early, data whose
    // shape gives no port count, a header that breaks the format (an unknown option word or
    // keyword, [Mixed-Mode Order], a keyword given twice or out of its order, no [End] in a
    // version 2 file), frequencies that go down, or a frequency or value that is not finite once
    // its unit or format applies. A value that is not wholly a finite number (NaN and infinity in
    // any spelling, "1.#QNAN") is thrown as a text that names the file, the line and the value.
    // Refusal() then tells why.
    bool Read(const std::string& path) override;

    // Upper bound of the port count taken from a name or a file.
    static const int MAX_PORTS = 1024;

private:
    bool ReadFile(const std::string& path);
    void Fail();
};

}  // namespace ORV

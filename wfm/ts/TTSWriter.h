// Writer of Touchstone files from any network-data reader (always real/imaginary pairs).
#pragma once

#include "wfm/net/TSpReader.h"

namespace ORV {

class TTSWriter : public TWfmWriter<TCplxMatrix> {
public:
    TTSWriter();
    const TPatternList& FilePatterns() override;
    // reader must be a TSpReader (or derived); false when it is not, or the file cannot be
    // created, written or closed.
    bool Write(TWfmReader<TCplxMatrix>* reader, const std::string& path) override;

    // The file's text for the given time stamp.
    static std::string Text(const TSpReader& data, const std::string& stamp);
};

}  // namespace ORV

// Writer of binary SPICE raw files (real values, one plot).
#pragma once

#include "wfm/core/TWfmReader.h"

namespace ORV {

class TRawWriter : public TWfmWriter<double*> {
public:
    TRawWriter();
    const TPatternList& FilePatterns() override;
    bool Write(TWfmReader<double*>* reader, const std::string& path) override;

    // The header text Write puts before the values, for the given time stamp.
    static std::string HeaderText(TWfmReader<double*>* reader, const std::string& stamp);
};

}  // namespace ORV

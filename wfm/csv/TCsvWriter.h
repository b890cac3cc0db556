// Writer of waveforms as delimited text: a header line of names, one line per point.
#pragma once

#include "wfm/core/TWfmReader.h"

namespace ORV {

class TCsvWriter : public TWfmWriter<double*> {
public:
    TCsvWriter();
    const TPatternList& FilePatterns() override;
    bool Write(TWfmReader<double*>* reader, const std::string& path) override;

    // The delimiter of every later write (',' at start).
    static void SetDelimiter(char delimiter);
    static char Delimiter();
};

}  // namespace ORV

// What the option line and the keywords of a Touchstone file say, and where the scan of its
// lines stands.
#pragma once

#include <string>
#include <vector>

#include "wfm/net/TSpReader.h"

namespace ORV {

// Option line and keyword data of one file.
struct TTsHeader {
    double unit = 1e9;
    std::string unitName = "GHz";  // as the option line wrote it
    int matrixType = TSpReader::MTX_S;
    int format = TSpReader::FMT_MA;
    double refZ = 50.0;
    bool optionSeen = false;
    int v2Ports = 0;
    long long v2Freqs = -1;
    bool v2 = false;
    long versionLine = 0;
    long freqsLine = 0;   // of [Number of Frequencies]
    long dataLine = 0;    // of [Network Data]
    long noiseLine = 0;   // of [Noise Data]
    long optionLine = 0;  // of the option line
    bool order12 = false;  // two-port pairs in the order N11 N12 N21 N22
    long orderLine = 0;    // of [Two-Port Data Order]
    int matrixForm = 0;    // 0 full, 1 lower, 2 upper
    std::vector<double> v2Refs;
    long portsLine = 0;  // of [Number of Ports]
    long refsLine = 0;   // of [Reference]
};

// Where the scan of the lines stands.
struct TTsScan {
    bool readingRefs = false;
    bool inData = true;  // v1 files: every data line is network data
    bool inInfo = false;
    bool ended = false;  // [End] seen
};

}  // namespace ORV

// The extraction port's post-processing: the AC results of one excitation per port, read back
// from the simulator's raw file, become the network's S-parameters in a Touchstone file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ORV {

struct portProbe {
    std::string name;       // port name
    std::string source;     // probe of the port's source node, "v(s)"
    std::string port;       // probe of the port node, "v(p)"
    double z0 = 0.0;        // reference impedance, ohms
};

// The Touchstone path for a raw path: the file name's extension (from its last ".") replaced by
// ".s<n>p", or that appended when the file name has none.
std::string portOutputPath(const std::string& rawPath, int n);

// Converts the first ports.size() plots of the raw file (plot l: port l driven) into
// S-parameters, S_il = (2 V_i - [i = l] V_s) / V_s with the complex source voltage V_s of port l,
// and writes them to portOutputPath(rawPath, n) (through a temporary file in the same folder, so
// no file is half-written). The progress lines go to out, after a pause of pauseSeconds behind
// the first one; the last says "status: OK" or "status: FAILED". True when the file was written.
bool portConvert(const std::string& rawPath, const std::vector<portProbe>& ports, std::FILE* out,
                 unsigned pauseSeconds);

// The lines of a conversion of n ports whose raw file could not be had (ending, as every
// conversion that wrote nothing, with "status: FAILED").
void portRawMissing(const std::string& rawPath, int n, std::FILE* out);

} // namespace ORV

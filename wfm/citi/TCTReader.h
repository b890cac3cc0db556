// Reader of CITIfile network data (".ct", ".citi").
#pragma once

#include <string>
#include <vector>

#include "wfm/net/TSpReader.h"

namespace ORV {

// Frequencies and one real value array per port, under a name.
struct TCTColumns {
    std::string name;
    std::vector<double> freqs;
    std::vector<std::vector<double>> ports;
};

class TCTReader : public TSpReader {
public:
    explicit TCTReader(TMemMgr* mgr = nullptr);
    TCTReader(TMemMgr* mgr, const std::string& path);

    TWfmReader<TCplxMatrix>* Create(TMemMgr* mgr) override;
    const TPatternList& FilePatterns() override;
    // False for a file without lines or whose declarations and lists do not fit one another.
    // Throws the text of a value that does not read.
    bool Read(const std::string& path) override;

    // A reader whose item k holds in row 0 the port values at frequency k (imaginary parts 0);
    // null when the columns differ in length.
    static TCTReader* FromColumns(const TCTColumns& table);

    static const int MAX_PORTS = 1024;
    static const int MAX_POINTS = 10000000;
};

}  // namespace ORV

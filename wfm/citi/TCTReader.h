// Reader of CITIfile network data (".ct", ".citi").
#pragma once

#include <string>
#include <vector>

#include "wfm/net/TSpReader.h"

namespace ORV {

struct TCtFault;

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
    // False for a file without lines or whose declarations and lists do not fit one another
    // (an entry declared twice included). Frequencies come from a VAR list (any number a line)
    // or a SEG line (start, stop, count >= 2); a BEGIN ... END block after the declared ones
    // holds one reference impedance per port (a value that does not read repeats the one
    // before, 50 for the first; a block whose first line does not begin with a digit gives 50
    // everywhere). Throws the text of a value that does not read (the token, or the value line
    // that is not two numbers). Refusal() then tells why: "<file>, line <n>: <cause>".
    bool Read(const std::string& path) override;

    // The independent variable as named on the VAR line ("FREQ").
    const std::string& VarName() const { return mVarName; }
    // The format word of each matrix-entry declaration in file order, upper-cased ("RI").
    const std::vector<std::string>& EntryFormats() const { return mEntryFormats; }

    // A reader whose item k holds in row 0 the port values at frequency k (imaginary parts 0);
    // null when the columns differ in length.
    static TCTReader* FromColumns(const TCTColumns& table);

    static const int MAX_PORTS = 1024;
    static const int MAX_POINTS = 10000000;

private:
    // Read's work: the lines and the index of the line being read kept for a refusal.
    bool ReadFile(const std::string& path, std::vector<std::string>& lines, std::size_t& i, TCtFault& fault);

    std::string mVarName;
    std::vector<std::string> mEntryFormats;
};

}  // namespace ORV

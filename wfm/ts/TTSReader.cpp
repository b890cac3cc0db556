/*
 * Fills the reader inherited from TSpReader with one complex matrix per frequency point of a
 * Touchstone file. Read wraps ReadFile, which takes a port count from the file name, scans the
 * text into a header and data lines, settles the matrix shape, and only then allocates and fills.
 * The kept lines point into the text buffer, so that buffer has to outlive the reading of the
 * points. Most refusals come back as false with mRefusal set, while a malformed number travels as
 * a thrown string.
 */
#include "wfm/ts/TTSReader.h"

#include <boost/regex.hpp>

#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "wfm/ts/TsHeader.h"
#include "wfm/ts/TsLineScan.h"
#include "wfm/ts/TsNetworkData.h"
#include "wfm/ts/TsTokens.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& tsReaderPatterns()
{
    static const TPatternList list = {"\\.[Ss]\\d+[Pp]$", "\\.[Tt][Ss]$"};
    return list;
}

// Port count from a name ending ".sNp" (0 for other names); false (refusal set) when it is out
// of range.
bool portsFromName(const std::string& path, int& ports, std::string& refusal)
{
    static const boost::regex reName("\\.[Ss](\\d+)[Pp]$", boost::regex::icase);
    // "a.s4p" gives 4 and "a.s0p" is refused, while "a.ts" does not match and leaves 0, which
    // tells ReadFile to find the count in the file itself.
    ports = 0;
    boost::smatch m;
    if (!boost::regex_search(path, m, reName))
        return true;
    long long v = 0;
    if (!gReadInteger(m[1].str(), v, 1, TTSReader::MAX_PORTS)) {
        refusal = tsRefusalText(path, 0, "the name's port count " + m[1].str() + " is not between 1 and " +
                                             std::to_string(TTSReader::MAX_PORTS));
        return false;
    }
    ports = int(v);
    return true;
}

}  // namespace

TTSReader::TTSReader(TMemMgr* mgr) : TSpReader(mgr)
{
    tsReaderPatterns();
}

TTSReader::TTSReader(TMemMgr* mgr, const std::string& path) : TTSReader(mgr)
{
    // The result is dropped here, so a refusal shows only through Refusal(); a malformed number
    // still throws out of the constructor.
    Read(path);
}

TWfmReader<TCplxMatrix>* TTSReader::Create(TMemMgr* mgr)
{
    return new (mgr) TTSReader(mgr);
}

const TPatternList& TTSReader::FilePatterns()
{
    return tsReaderPatterns();
}

void TTSReader::Fail()
{
    FreeData();
    mPortCount = 0;
    mColumnNames.clear();
}

bool TTSReader::Read(const std::string& path)
{
    mRefusal.clear();
    try {
        return ReadFile(path);
    } catch (const std::string& text) {
        // The thrown text is kept as the refusal too, and the state is cleared before the
        // exception goes on to the caller.
        mRefusal = text;
        Fail();
        throw;
    }
}

bool TTSReader::ReadFile(const std::string& path)
{
    // These resets come before the first check that can refuse, so the port count, names and
    // comments of an earlier file do not outlive a failed read.
    FreeData();
    mColumnNames.clear();
    mComments.clear();
    mModelName = "NOT_SET";
    mPortCount = 0;
    mMatrixType = MTX_S;
    mDataFormat = FMT_RI;
    auto refuse = [&](long line, const std::string& cause) {
        mRefusal = tsRefusalText(path, line, cause);
        return false;
    };

    int ports = 0;
    if (!portsFromName(path, ports, mRefusal))
        return false;
    std::string text;
    if (!gReadInputText(path, text))
        return refuse(0, "the file does not read");
    if (text.empty())
        return refuse(0, "the file is empty");
    TTsHeader h;
    std::vector<TTsLine> lines;
    if (!tsScanLines(path, text, h, lines, mModelName, mRefusal))
        return false;
    if (lines.empty())
        return refuse(0, "the file holds no network data");

    // The keyword wins over the name: "a.s2p" with [Number of Ports] 4 is read as a four-port.
    if (h.v2Ports > 0)
        ports = h.v2Ports;
    int rows = ports, cols = ports;
    if (ports == 0) {
        int maxTokens = 0, minTokens = 0;
        tsTokenRange(lines, maxTokens, minTokens);
        if (!tsShapeFromTokens(maxTokens, minTokens, rows, cols))
            return refuse(0, maxTokens != minTokens
                                 ? "its data lines differ in length and neither the name nor [Number of Ports] "
                                   "gives the port count"
                                 : "data lines of " + std::to_string(maxTokens) + " values give no port count");
    }
    // This guards a square shape worked out from the tokens; counts from the name or the keyword
    // were already held to the range.
    if (rows < 1 || rows > MAX_PORTS)
        return refuse(0, "the port count is not between 1 and " + std::to_string(MAX_PORTS));
    // mRefZ is filled below by indexing v2Refs with the port number, so the list must have exactly
    // one value per port.
    if (!h.v2Refs.empty() && int(h.v2Refs.size()) != rows)
        return refuse(h.refsLine, "[Reference] gives " + std::to_string(h.v2Refs.size()) + " impedance" +
                                      (h.v2Refs.size() == 1 ? "" : "s") + " for " + std::to_string(rows) + " port" +
                                      (rows == 1 ? "" : "s"));

    mPortCount = rows;
    mMatrixType = h.matrixType;
    // The stored pairs are real and imaginary whatever format the option line names, because
    // tsReadPoints converts each pair as it reads it.
    mDataFormat = FMT_RI;
    mRefZ = new double[std::size_t(rows)];
    for (int i = 0; i < rows; ++i)
        mRefZ[i] = h.v2Refs.empty() ? h.refZ : h.v2Refs[std::size_t(i)];
    mColumnNames.assign(1, MatrixTypeName(h.matrixType));

    std::vector<double> freqs;
    if (!tsReadPoints(path, lines, h, rows, cols, mMemMgr, mItems, freqs, mRefusal)) {
        Fail();
        return false;
    }
    // The number of points is known only after the data are read. A v2Freqs of -1 means that the
    // keyword was not given, and then any number of points passes.
    if (h.v2Freqs >= 0 && h.v2Freqs != (long long)freqs.size()) {
        Fail();
        return refuse(h.freqsLine, "[Number of Frequencies] " + std::to_string(h.v2Freqs) + " but the data hold " +
                                       std::to_string(freqs.size()) + (freqs.size() == 1 ? " point" : " points"));
    }
    mFileName = path;
    mX = wfmNewArray<double>(mMemMgr, freqs.size());
    for (std::size_t k = 0; k < freqs.size(); ++k)
        mX[k] = freqs[k];
    mPointCount = int(freqs.size());
    return true;
}

}  // namespace ORV

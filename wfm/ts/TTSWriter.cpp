/*
 * Renders network data as version 1 Touchstone text: comment lines, one option line in Hz with
 * real/imaginary pairs, then one line per frequency. Write checks the reader's type, counts, axis
 * and matrices before it calls Text, which indexes them without checks of its own. Text takes the
 * stamp as an argument, and Write supplies the current time.
 */
#include "wfm/ts/TTSWriter.h"

#include "foundation/TimeUtil.h"
#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& tsWriterPatterns()
{
    static const TPatternList list = {"\\.[Ss]\\d+[Pp]$", "\\.[Tt][Ss]$"};
    return list;
}

}  // namespace

TTSWriter::TTSWriter()
{
    tsWriterPatterns();
}

const TPatternList& TTSWriter::FilePatterns()
{
    return tsWriterPatterns();
}

std::string TTSWriter::Text(const TSpReader& data, const std::string& stamp)
{
    const int n = data.PortCount();
    const int count = data.PointCount();
    std::string t;
    t += "! Date: " + stamp + "\n";
    t += "! Model name: " + data.ModelName() + "\n";
    t += "! Number of frequency samples: " + std::to_string(count) + "\n";
    for (const std::string& c : data.Comments())
        t += "! " + c + "\n";
    const double* z = data.RefImpedances();
    bool allEqual = true;
    for (int i = 1; z && i < n; ++i)
        if (z[i] != z[0])
            allEqual = false;
    // The option line has room for one impedance, so differing ones are listed in a comment and
    // only the first port's value follows R. Ports of 50 and 75 ohms give a comment with both and
    // "R 50".
    if (z && !allEqual) {
        t += "! Reference impedances:";
        for (int i = 0; i < n; ++i) {
            t += ' ';
            wfmAppendG(t, z[i]);
        }
        t += "\n";
    }
    t += "# Hz " + TSpReader::MatrixTypeName(data.MatrixType()) + " RI";
    if (z && n > 0) {
        t += " R ";
        wfmAppendG(t, z[0]);
    }
    t += "\n";
    const double* x = data.XData();
    const std::vector<TCplxMatrix>& items = data.Items();
    // An estimate of 15 characters per frequency and 30 per complex entry: 100 points of a
    // two-port reserve 100 * (15 + 4 * 30) = 13500. A low estimate costs only a reallocation.
    t.reserve(t.size() + std::size_t(count) * (15 + std::size_t(n) * n * 30));
    for (int k = 0; k < count; ++k) {
        TCplxMatrix m = items[std::size_t(k)];
        wfmAppendE(t, x[k]);
        // two-port pairs are N11 N21 N12 N22; larger matrices row by row
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                const TCplx& v = n == 2 ? m[b][a] : m[a][b];
                t += '\t';
                wfmAppendE(t, v.real());
                t += '\t';
                wfmAppendE(t, v.imag());
            }
        }
        t += "\n";
    }
    t += "\n";
    return t;
}

bool TTSWriter::Write(TWfmReader<TCplxMatrix>* reader, const std::string& path)
{
    TSpReader* data = dynamic_cast<TSpReader*>(reader);
    if (!data)
        return false;
    const int count = data->PointCount();
    // Text reads the axis and the items for each index below count, so both must be there. Zero
    // points pass without an axis and give a file with no data lines.
    if (count < 0 || data->PortCount() < 0 || count > data->ItemCount() || (count > 0 && !data->XData()))
        return false;
    for (int k = 0; k < count; ++k)
        if (!data->Items()[std::size_t(k)])
            return false;
    return wfmWriteFile(path, Text(*data, gGetTimeStamp()));
}

}  // namespace ORV

/*
 * Writes a reader's waveforms as text by building the whole file in memory and handing it to one
 * write call. The delimiter is one static value shared by every writer object; a change applies to
 * the next Write.
 */
#include "wfm/csv/TCsvWriter.h"

#include "wfm/core/WfmText.h"

namespace ORV {

namespace {

// Made at first use, in whichever thread comes first.
const TPatternList& csvPatterns()
{
    static const TPatternList list = {"\\.[Cc][Ss][Vv]$", "\\.[Tt][Xx][Tt]$"};
    return list;
}

char& csvDelimiter()
{
    static char delimiter = ',';
    return delimiter;
}

}  // namespace

TCsvWriter::TCsvWriter()
{
    csvPatterns();
}

const TPatternList& TCsvWriter::FilePatterns()
{
    return csvPatterns();
}

void TCsvWriter::SetDelimiter(char delimiter)
{
    csvDelimiter() = delimiter;
}

char TCsvWriter::Delimiter()
{
    return csvDelimiter();
}

bool TCsvWriter::Write(TWfmReader<double*>* reader, const std::string& path)
{
    if (!reader)
        return false;
    const char d = csvDelimiter();
    const int n = reader->PointCount() < 0 ? 0 : reader->PointCount();
    const double* x = reader->XData();
    const std::vector<double*>& items = reader->Items();
    // Incomplete data is turned down before a file is created, so an existing file at path stays
    // as it was.
    if (!reader->DataComplete())
        return false;
    std::string text = "X-Axis";
    const std::vector<std::string>& names = reader->ColumnNames();
    for (std::size_t c = 0; c < items.size(); ++c) {
        // A column without a name still gets its delimiter and an empty heading, so the header has
        // as many fields as the data lines.
        std::string name = c < names.size() ? names[c] : std::string();
        for (char& ch : name)
            if (ch == ',')
                ch = '_';
        text += d;
        text += name;
    }
    text += '\n';
    for (int i = 0; i < n; ++i) {
        wfmAppendG(text, x[i]);
        for (std::size_t c = 0; c < items.size(); ++c) {
            text += d;
            wfmAppendG(text, items[c][i]);
        }
        text += '\n';
    }
    return wfmWriteFile(path, text);
}

}  // namespace ORV

/*
 * Writes the arguments of one call to a text file, section by section, and reads them back. The
 * Save functions go through TRecordWriter; the Load functions go through OpenRecord, which reads
 * the lines and lets ParseRecord sort them into sections, and then convert the sections with
 * FillArray, ReadNumber and TakeText. Sections are addressed by their position in the three
 * section tables, so a table, its writer and the section numbers in its loader must change
 * together. ParseRecord converts no numbers, so a bad number line throws from the loader's later
 * steps.
 */
#include "ami/records/TCallRecord.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "ami/msg/MessageText.h"
#include "foundation/FileNameLock.h"
#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/TextLines.h"
#include "foundation/TimeUtil.h"

namespace ORV {

namespace {

const char* const NULL_TEXT = "NULL";

// With headers, only TEXT differs from the rest: its lines are kept untrimmed. By position, only
// ARRAY differs: it takes more than one line. INTEGER and REAL are parsed alike.
enum class TSection { ARRAY, INTEGER, REAL, TEXT };

struct TSectionDef {
    const char* name;
    TSection kind;
};

// The order counts twice: it is the order of sections in a file without headers, and
// LoadInitRecord picks sections 0, 6 and 7 by number.
const std::vector<TSectionDef> INIT_SECTIONS = {
    {"impulse_matrix", TSection::ARRAY},     {"number_of_rows", TSection::INTEGER},
    {"aggressors", TSection::INTEGER},       {"sample_interval", TSection::REAL},
    {"bit_time", TSection::REAL},            {"AMI_parameters_in", TSection::TEXT},
    {"AMI_parameters_out", TSection::TEXT},  {"msg", TSection::TEXT},
};
const std::vector<TSectionDef> GETWAVE_SECTIONS = {
    {"wave", TSection::ARRAY},
    {"wave_size", TSection::INTEGER},
    {"clock_time", TSection::ARRAY},
    {"AMI_parameters_out", TSection::TEXT},
};
const std::vector<TSectionDef> RESOLVE_SECTIONS = {
    {"bit_time", TSection::REAL},
    {"AMI_parameters_in", TSection::TEXT},
    {"AMI_parameters_out", TSection::TEXT},
};

// ---- writing ---------------------------------------------------------------------------------

class TRecordWriter {
public:
    explicit TRecordWriter(const std::string& fileName)
    {
        TLogger::Instance().Log(LOG_INFO, MessageText(11), fileName.c_str());
        mOut.open(fileName, std::ios::out | std::ios::trunc);
        // The stamp line starts with "#####", so HeaderIndex does not take it for a section and
        // reading by position skips it as a comment.
        if (mOut.is_open())
            mOut << "##### GENERATED ON " << gGetTimeStamp() << " by Orvane #####\n";
    }
    bool IsOpen() const { return mOut.is_open(); }

    void Header(const char* name) { mOut << "# " << name << '\n'; }
    void Array(const double* values, int64_t count)
    {
        std::string block;
        // A null array writes no lines, which leaves an empty section behind its header.
        for (int64_t i = 0; values && i < count; ++i) {
            block += gFormat("%.6e", values[i]);
            block += '\n';
            // Text is collected to about 64 KiB per write. At 13 characters for a line such as
            // 1.000000e+00, the block goes out after 5042 values (65546 characters).
            if (block.size() >= 1 << 16) {
                mOut << block;
                block.clear();
            }
        }
        mOut << block;
        mOut.flush();
    }
    void Integer(int value) { mOut << gFormat("%d", value) << '\n' << std::flush; }
    void Scientific(double value) { mOut << gFormat("%.6e", value) << '\n' << std::flush; }
    void General(double value) { mOut << gFormat("%g", value) << '\n' << std::flush; }
    void Text(const char* text) { mOut << (text ? text : NULL_TEXT) << '\n' << std::flush; }
    // Either a null address or a null pointer behind it ends up as the NULL line.
    void TextAt(char* const* address) { Text(address ? *address : nullptr); }

    // True when every line reached the file.
    bool Close()
    {
        // Closing flushes what is still buffered and sets the fail state if that does not succeed,
        // so the state is tested only afterwards. A failure of an earlier write is still set then
        // too.
        mOut.close();
        return !mOut.fail();
    }

private:
    std::ofstream mOut;
};

int64_t ElementCount(int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return 0;
    // Widened before multiplying, so that 70000 rows by 70000 columns give 4900000000 and do not
    // overflow int.
    return int64_t(rows) * int64_t(columns);
}

// ---- reading ---------------------------------------------------------------------------------

// Lines of the file, line ends (LF or CR LF) removed; empty vector for an empty file. False with
// the reason when the file does not read.
bool ReadRawLines(const std::string& fileName, std::vector<std::string>& lines, std::string& error)
{
    std::string content;
    if (!gReadInputFile(fileName, content, &error))
        return false;
    gSplitLines(content, lines, false);
    // A CR left on the last line is removed here, so that a text section ending there does not
    // keep it.
    if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\r')
        lines.back().pop_back();
    return true;
}

std::string Trimmed(std::string text)
{
    strTrim(text);
    return text;
}

// The trimmed line as one number ("nan", "inf" and signs accepted, as the records write them);
// a line that is not wholly a number is thrown as a std::string.
double ReadNumber(const std::string& line)
{
    // Built once, on the first call, and shared by later ones.
    static const TNumberPolicy written = [] {
        TNumberPolicy p;
        p.nonFinite = true;
        return p;
    }();
    double value = 0.0;
    if (!gReadReal(line, value, written))
        throw line;
    return value;
}

// Section contents of one record: the lines given to each section number.
struct TParsedRecord {
    std::vector<std::vector<std::string>> sections;
    // Tells a section whose header came without any lines from one the record does not have; both
    // have an empty entry in sections.
    std::vector<bool> present;
};

bool IsComment(const std::string& trimmed) { return !trimmed.empty() && trimmed[0] == '#'; }

// Gives the position in defs of the section this line opens, or -1. "# wave" and "  #  wave " both
// match, because the line and the name are trimmed; "#wave" does not, as the space after "#" is
// required. The name must match in full and in case.
int HeaderIndex(const std::string& line, const std::vector<TSectionDef>& defs)
{
    const std::string t = Trimmed(line);
    if (t.size() < 3 || t.compare(0, 2, "# ") != 0)
        return -1;
    std::string name = t.substr(2);
    strTrim(name);
    for (std::size_t k = 0; k < defs.size(); ++k)
        if (name == defs[k].name)
            return int(k);
    return -1;
}

TParsedRecord ParseRecord(const std::vector<std::string>& lines,
                          const std::vector<TSectionDef>& defs)
{
    TParsedRecord rec;
    rec.sections.resize(defs.size());
    rec.present.assign(defs.size(), false);

    // One known header anywhere switches the whole file to reading by headers, so this must be
    // settled before any line is assigned.
    bool anyHeader = false;
    for (const std::string& line : lines)
        if (HeaderIndex(line, defs) >= 0) {
            anyHeader = true;
            break;
        }

    if (anyHeader) {
        // Each known header not seen before starts its section; everything up to the next such
        // header belongs to it. Text sections keep their lines as written.
        int current = -1;
        for (const std::string& line : lines) {
            const int k = HeaderIndex(line, defs);
            // A header seen a second time is not a new section: it stays as a line of a text
            // section and is dropped as a comment in the others.
            if (k >= 0 && !rec.present[k]) {
                current = k;
                rec.present[k] = true;
                continue;
            }
            // Lines before the first known header, such as the time stamp, belong to no section.
            if (current < 0)
                continue;
            if (defs[current].kind == TSection::TEXT) {
                rec.sections[current].push_back(line);
            } else {
                const std::string t = Trimmed(line);
                if (!t.empty() && !IsComment(t))
                    rec.sections[current].push_back(t);
            }
        }
        return rec;
    }

    // No headers: sections by position over the trimmed data lines.
    std::size_t k = 0;
    std::size_t i = 0;
    // Here k is the section to fill next. Data lines left over after the last section are ignored,
    // and sections the file does not reach stay not present.
    while (i < lines.size() && k < defs.size()) {
        const std::string t = Trimmed(lines[i]);
        if (t.empty() || IsComment(t)) {
            ++i;
            continue;
        }
        rec.present[k] = true;
        rec.sections[k].push_back(t);
        ++i;
        // An array holds the lines up to the next empty or "#" line; "NULL" (no array) is one line.
        if (defs[k].kind == TSection::ARRAY && t != NULL_TEXT) {
            while (i < lines.size()) {
                const std::string u = Trimmed(lines[i]);
                // The separator is not consumed here; the outer loop skips it. Without one, the
                // number after an array would be read as another element of it.
                if (u.empty() || IsComment(u))
                    break;
                rec.sections[k].push_back(u);
                ++i;
            }
        }
        ++k;
    }
    return rec;
}

// The line is trimmed for the test because text sections arrive untrimmed. NULL among other lines
// is ordinary text.
bool IsNullSection(const std::vector<std::string>& lines)
{
    return lines.size() == 1 && Trimmed(lines[0]) == NULL_TEXT;
}

// Converts in file order straight into target, so the values ahead of a bad line are already
// stored when ReadNumber throws. Surplus lines are not looked at: with count 4 and 6 lines, the
// last two are never converted.
void FillArray(const std::vector<std::string>& lines, double* target, std::size_t count)
{
    if (!target)
        return;
    const std::size_t n = std::min(count, lines.size());
    for (std::size_t i = 0; i < n; ++i)
        target[i] = ReadNumber(lines[i]);
}

void TakeText(const TParsedRecord& rec, std::size_t k, TRecordText& out)
{
    // Leaves out as the caller set it, so found keeps its earlier value.
    if (k >= rec.sections.size() || !rec.present[k])
        return;
    const std::vector<std::string>& lines = rec.sections[k];
    out.found = true;
    out.text.clear();
    out.isNull = IsNullSection(lines);
    if (out.isNull)
        return;
    // Line ends go between lines, not after the last, because the writer adds one of its own. The
    // lines "a" and "" thus give "a" followed by one line end, and a section without lines gives
    // an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out.text += '\n';
        out.text += lines[i];
    }
}

// Steps common to every reader; false when the file is missing or empty.
bool OpenRecord(const std::string& fileName, const std::vector<TSectionDef>& defs,
                TParsedRecord& rec)
{
    // Lives until the function returns, so it spans the existence check, the read and the parsing.
    const TFileNameLock named(fileName);
    TLogger& log = TLogger::Instance();
    if (!gFileExists(fileName)) {
        log.Log(LOG_ERROR, MessageText(22), fileName.c_str());
        return false;
    }
    log.Log(LOG_INFO, MessageText(12), fileName.c_str());
    std::vector<std::string> lines;
    std::string error;
    if (!ReadRawLines(fileName, lines, error)) {
        log.Log(LOG_ERROR, MessageText(0), error.c_str());
        return false;
    }
    // Returns before rec is assigned and without a log message of its own.
    if (lines.empty())
        return false;
    rec = ParseRecord(lines, defs);
    return true;
}

}  // namespace

bool SaveInitRecord(const std::string& fileName, const double* impulseMatrix, int rowSize,
                    int aggressors, double sampleInterval, double bitTime,
                    const char* parametersIn, char* const* parametersOut, char* const* msg)
{
    // Declared before the writer and therefore destroyed after it, when the file is already
    // closed.
    const TFileNameLock named(fileName);
    TRecordWriter w(fileName);
    if (!w.IsOpen())
        return false;
    w.Header("impulse_matrix");
    // One column more than aggressors: 128 rows and 2 aggressors give 384 values. A negative
    // aggressors leaves the section empty.
    w.Array(impulseMatrix, aggressors >= 0 ? ElementCount(rowSize, aggressors + 1) : 0);
    w.Header("number_of_rows");
    w.Integer(rowSize);
    w.Header("aggressors");
    w.Integer(aggressors);
    w.Header("sample_interval");
    w.Scientific(sampleInterval);
    w.Header("bit_time");
    w.Scientific(bitTime);
    w.Header("AMI_parameters_in");
    w.Text(parametersIn);
    w.Header("AMI_parameters_out");
    w.TextAt(parametersOut);
    w.Header("msg");
    w.TextAt(msg);
    return w.Close();
}

bool SaveGetWaveRecord(const std::string& fileName, const double* wave, int waveSize,
                       const double* clockTimes, int clockCount, char* const* parametersOut)
{
    const TFileNameLock named(fileName);
    TRecordWriter w(fileName);
    if (!w.IsOpen())
        return false;
    const int64_t n = ElementCount(waveSize, 1);
    w.Header("wave");
    w.Array(wave, n);
    w.Header("wave_size");
    w.Integer(waveSize);
    w.Header("clock_time");
    // A null clock array gets a NULL line, unlike a null wave, which leaves its section empty;
    // LoadGetWaveRecord tests for that line.
    if (clockTimes)
        w.Array(clockTimes, ElementCount(clockCount, 1));
    else
        w.Text(nullptr);
    w.Header("AMI_parameters_out");
    w.TextAt(parametersOut);
    return w.Close();
}

bool SaveResolveRecord(const std::string& fileName, double bitTime, const char* parametersIn,
                       char* const* parametersOut)
{
    const TFileNameLock named(fileName);
    TRecordWriter w(fileName);
    if (!w.IsOpen())
        return false;
    w.Header("bit_time");
    w.General(bitTime);
    w.Header("AMI_parameters_in");
    w.Text(parametersIn);
    w.Header("AMI_parameters_out");
    w.TextAt(parametersOut);
    return w.Close();
}

bool LoadInitRecord(const std::string& fileName, double* impulseMatrix, std::size_t count,
                    TRecordText& parametersOut, TRecordText& msg)
{
    TParsedRecord rec;
    if (!OpenRecord(fileName, INIT_SECTIONS, rec))
        return false;
    // The numeric sections between the matrix and the texts are parsed but not handed back, so
    // changes to them in the file have no effect.
    FillArray(rec.sections[0], impulseMatrix, count);
    TakeText(rec, 6, parametersOut);
    TakeText(rec, 7, msg);
    return true;
}

bool LoadGetWaveRecord(const std::string& fileName, double* wave, std::size_t waveSize,
                       double* clockTimes, std::size_t clockCount, TRecordText& parametersOut)
{
    TParsedRecord rec;
    if (!OpenRecord(fileName, GETWAVE_SECTIONS, rec))
        return false;
    FillArray(rec.sections[0], wave, waveSize);
    // FillArray would pass the NULL line to ReadNumber, which throws on it.
    if (!IsNullSection(rec.sections[2]))
        FillArray(rec.sections[2], clockTimes, clockCount);
    TakeText(rec, 3, parametersOut);
    return true;
}

bool LoadResolveRecord(const std::string& fileName, double* bitTime, TRecordText& parametersOut)
{
    TParsedRecord rec;
    if (!OpenRecord(fileName, RESOLVE_SECTIONS, rec))
        return false;
    if (!rec.sections[0].empty()) {
        // Converted even when bitTime is null, so a bad line throws in either case. An empty
        // section leaves the caller's value alone.
        const double value = ReadNumber(rec.sections[0][0]);
        if (bitTime)
            *bitTime = value;
    }
    TakeText(rec, 2, parametersOut);
    return true;
}

std::string gSafeNameComponent(const std::string& name)
{
    std::string out = name;
    // Holds until the first character that is not a dot, so "..a/b.c" becomes "__a_b.c": later
    // dots stay and the extension survives.
    bool leading = true;
    for (char& c : out) {
        if (leading && c == '.') {
            c = '_';
            continue;
        }
        leading = false;
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    }
    return out;
}

std::string gNumberedRecordName(const std::string& path, int n)
{
    if (path.empty())
        return path;
    const std::string number = "_" + gFormat("%d", n);
    const std::size_t sep = path.find_last_of("/\\");
    const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const std::size_t dot = path.rfind('.');
    // The dot must lie in the file name: "out/init.txt" with 3 gives "out/init_3.txt", while in
    // "run.1/init" the dot at 3 is before the name at 6 and the result is "run.1/init_3".
    if (dot == std::string::npos || dot < nameStart)
        return path + number;
    return path.substr(0, dot) + number + path.substr(dot);
}

}  // namespace ORV

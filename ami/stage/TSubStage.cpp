/*
 * Turns the texts of a stage's entries into checked values, and refuses a bad one by throwing a
 * std::string, not a std::exception. The DefineKeys helpers fill the entries from the tree; the
 * typed readers then parse them on demand, CheckedSetting choosing the reader from the key's table
 * row. SetupWith stores the context before it calls Setup, because the timing checks and the
 * settings comparison read the stored copy. KeepSettings records the texts a stage has parsed, and
 * SameSettings compares against that record so that unchanged settings need no second parse.
 */
#include "ami/stage/TSubStage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ami/param/TAMIParam.h"
#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TLogger.h"
#include "foundation/UtilMessages.h"
#include "foundation/os/OsFile.h"

namespace ORV {

// Only the text is upper-cased, so a name holding a lower-case letter never matches. Blanks are
// not trimmed here; ChoiceSetting does that before it calls. Null names are skipped but keep their
// index.
int FindName(const std::string& text, const char* const* names, int count)
{
    if (!names)
        return -1;
    std::string upper = text;
    strToUpper(upper);
    for (int i = 0; i < count; ++i)
        if (names[i] && upper == names[i])
            return i;
    return -1;
}

std::string TSubStage::LastItem(const std::string& text)
{
    return gLastField(text, ",", true);
}

void TSubStage::DefineKeysFrom(TAMIParam& tree, const char* const* keys,
                               const char* const* descriptions, int count, TValueReduce reduce,
                               const std::string& absent)
{
    // Only name and description are filled; the overload called below reads no other field of a
    // row.
    std::vector<TStageKey> table;
    for (int i = 0; i < count; ++i)
        table.push_back(TStageKey{keys[i], descriptions[i]});
    DefineKeysFrom(tree, table.data(), count, reduce, absent);
}

void TSubStage::DefineKeysFrom(TAMIParam& tree, const TStageKey* keys, int count,
                               TValueReduce reduce, const std::string& absent)
{
    for (int i = 0; i < count; ++i) {
        std::string value;
        // The absent text is stored as given; reduce sees only a text found in the tree.
        if (!tree.FindSetting(keys[i].name, value))
            value = absent;
        else if (reduce)
            value = reduce(value);
        DefineEntry(i, keys[i].name, keys[i].description, value);
    }
}

void TSubStage::DefineKeysKeeping(TAMIParam& tree, const TStageKey* keys, int count)
{
    for (int i = 0; i < count; ++i) {
        // The old value is copied out first, because DefineEntry sets the name and the value of
        // the same entry together.
        const std::string kept = Value(i);
        DefineEntry(i, keys[i].name, keys[i].description, kept);
        std::string text;
        if (tree.FindSetting(keys[i].name, text))
            SetValueAt(i, text);
    }
}

// The model holds its sample interval and bit time as text with six significant digits, so each
// carries a relative rounding error of up to 5e-6 and their ratio up to 1e-5.
double gSnapRatio(double ratio)
{
    // With a ratio of 32.0002 the distance 0.0002 is within 0.00032, so 32 is returned; 32.001 is
    // too far off and stays. For NaN or infinity the comparison is false and the ratio comes back
    // unchanged.
    const double nearest = std::nearbyint(ratio);
    return std::fabs(ratio - nearest) <= 1e-5 * std::fabs(ratio) ? nearest : ratio;
}

int gRatioToCount(double ratio)
{
    if (!std::isfinite(ratio))
        return 0;
    // Snapping comes before truncation: 31.9999 snaps to 32, where truncation alone would give 31.
    // A true fraction such as 12.5 gives 12.
    const double value = std::trunc(gSnapRatio(ratio));
    // Converting a double outside the int range is undefined behaviour, so the range is tested
    // before the cast.
    if (value > double(INT_MAX) || value < double(INT_MIN))
        return 0;
    return int(value);
}

TSubStage::TSubStage(const std::string& stageName, int entryCount, TAMIModel* owner,
                     int listCount, const int* listIdx)
    : TLnkStage(entryCount, listCount, listIdx), mOwner(owner), mStageName(stageName)
{
}

TSubStage::~TSubStage() = default;

bool TSubStage::SetupWith(const TStageContext& context)
{
    // Equal versions mean the same context only when they are not 0, since 0 marks a context
    // without a number of its own. Setup runs in either case; only the copy is skipped.
    if (context.version == 0 || context.version != mContext.version)
        mContext = context;
    return Setup();
}

bool gReadSettingNumber(const std::string& text, double& value)
{
    return bool(gReadReal(text, value));
}

std::string TSubStage::SettingText(int entry) const
{
    return StageName() + ": " + Name(entry) + " \"" + Value(entry) + "\"";
}

double TSubStage::NumberSetting(int entry) const
{
    const std::string& text = Value(entry);
    double value = 0.0;
    const TNumberRead r = gReadReal(text, value);
    switch (r.fault) {
    case TNumberFault::None: return value;
    case TNumberFault::Empty: throw StageName() + ": " + Name(entry) + " is absent";
    case TNumberFault::NotFinite:
    case TNumberFault::TooLarge: throw SettingText(entry) + " is not a finite number";
    default: throw SettingText(entry) + " is not a number";
    }
}

int TSubStage::IntegerSetting(int entry, int lo, int hi, const std::string& reason) const
{
    // A double holds each 32-bit integer exactly, so the comparisons and the final cast lose
    // nothing. The value is tested, not its spelling: 8.0 passes as 8.
    const double value = NumberSetting(entry);
    if (value != std::trunc(value) || value < double(lo) || value > double(hi))
        throw SettingText(entry) +
            (lo == INT_MIN && hi == INT_MAX
                 ? std::string(" is not a 32-bit integer")
                 : " is not an integer from " + std::to_string(lo) + " to " + std::to_string(hi)) +
            (reason.empty() ? std::string() : " (" + reason + ")");
    return int(value);
}

double TSubStage::NumberSetting(int entry, double lo, double hi, const std::string& reason) const
{
    const double value = NumberSetting(entry);
    // The negated form also refuses when a bound is NaN, which the test value < lo || value > hi
    // would let through.
    if (!(value >= lo && value <= hi))
        throw SettingText(entry) + " is not a number from " + gFormat("%g", lo) + " to " +
            gFormat("%g", hi) + (reason.empty() ? std::string() : " (" + reason + ")");
    return value;
}

double TSubStage::OptionalNumber(int entry, double fallback, double lo, double hi,
                                 const std::string& reason) const
{
    // The fallback is returned without a range check, so it may lie outside lo to hi on purpose,
    // for example to mark a setting not given.
    return IsBlank(entry) ? fallback : NumberSetting(entry, lo, hi, reason);
}

double TSubStage::CheckedSetting(int entry, const TStageKey& key) const
{
    return CheckedSetting(entry, key, key.lo, key.hi, key.reason ? key.reason : "");
}

double TSubStage::CheckedSetting(int entry, const TStageKey& key, double lo, double hi,
                                 const std::string& reason) const
{
    switch (key.kind) {
    case SETTING_CHOICE: {
        // A choice's fallback is a name, turned into its index here. A fallback missing from the
        // names gives -1, and a blank setting is then refused as if the row had none.
        const int fallback = key.fallback ? FindName(key.fallback, key.names, key.nameCount) : -1;
        return ChoiceSetting(entry, key.names, key.nameCount, fallback);
    }
    case SETTING_INTEGER:
        // The row's fallback is converted without a check against lo and hi; the table has to hold
        // a proper number.
        if (key.fallback && IsBlank(entry))
            return strtod(key.fallback, nullptr);
        // The bounds arrive as doubles and are cut to int, so an integer row needs whole bounds
        // within the int range.
        return IntegerSetting(entry, int(lo), int(hi), reason);
    case SETTING_NUMBER: {
        if (key.fallback && IsBlank(entry))
            return strtod(key.fallback, nullptr);
        if (key.bounds == BOUNDS_CLOSED)
            return NumberSetting(entry, lo, hi, reason);
        // The plain read comes first, so a text that is no number gets that refusal and not the
        // range one. For 0 to 1, BOUNDS_OPEN refuses both 0 and 1, while BOUNDS_BELOW_HI takes 0
        // and refuses 1.
        const double value = NumberSetting(entry);
        const bool open = key.bounds == BOUNDS_OPEN;
        if (!((open ? value > lo : value >= lo) && value < hi))
            throw SettingText(entry) + (open ? " is not above " : " is not from ") +
                gFormat("%g", lo) + (open ? " and below " : " to below ") + gFormat("%g", hi) +
                (reason.empty() ? std::string() : " (" + reason + ")");
        return value;
    }
    // The remaining kinds are read as one finite number; the row's range and fallback play no
    // part.
    default:
        return NumberSetting(entry);
    }
}

std::string TSubStage::FileSetting(int entry, const TStageKey& key) const
{
    if (IsBlank(entry)) {
        // Only the presence of a fallback counts; its text is not used as a path.
        if (key.fallback)
            return std::string();
        throw StageName() + ": " + Name(entry) + " is absent" +
            (key.reason ? std::string(": ") + key.reason : std::string());
    }
    const std::string& path = Value(entry);
    if (!gIsReadableFile(path))
        throw SettingText(entry) + " names no file that can be read";
    return path;
}

std::string gSettingRow(const TStageKey& key)
{
    if (!key.range)
        return std::string();
    // The first text present wins: the absent cell, then the fallback, then "refused". An empty
    // one is still a choice and leaves the cell blank.
    const std::string absent = key.absent ? key.absent : key.fallback ? key.fallback : "refused";
    return std::string("| `") + key.name + "` | " + key.range + " |" +
           (absent.empty() ? std::string() : " " + absent) + " |";
}

bool TSubStage::IsBlank(int entry) const
{
    return Value(entry).find_first_not_of(TRIM_SET) == std::string::npos;
}

std::string gNameList(const char* const* names, int count)
{
    std::string list;
    // The first name is tested before the last, so a single name gets no "or"; two give "A or B".
    // Unlike in FindName, a null name is not allowed here.
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(names[i]);
    return list;
}

int TSubStage::ChoiceSetting(int entry, const char* const* names, int count, int fallback) const
{
    if (IsBlank(entry)) {
        if (fallback >= 0)
            return fallback;
        throw StageName() + ": " + Name(entry) + " is absent: it takes " + gNameList(names, count);
    }
    std::string text = Value(entry);
    // FindName compares the whole text, so blanks around it must go first. The refusal below still
    // quotes the entry as written.
    strTrim(text);
    const int index = FindName(text, names, count);
    if (index < 0)
        throw SettingText(entry) + " is not " + gNameList(names, count);
    return index;
}

bool TSubStage::ReadTable(int entry, const std::string& path, TTable& table,
                          std::vector<std::size_t>* rowLines) const
{
    // Both outputs are emptied before the first check, so a refused file leaves no rows of an
    // earlier read behind.
    if (rowLines)
        rowLines->clear();
    table.clear();
    TLogger& log = TLogger::Instance();
    if (!gFileExists(path)) {
        log.Log(LOG_FATAL, gUtilMessageText(8005), path.c_str());
        return false;
    }
    const std::string refused = StageName() + ": " + Name(entry) + " " + path;
    const int64_t bytes = gFileSize(path);
    // The size is checked before any content is read. The same limit goes to gReadInputText,
    // because the file can change between the two calls.
    if (bytes > MAX_TABLE_BYTES)
        throw refused + " is " + std::to_string(bytes) + " bytes; a table holds at most " +
            std::to_string(MAX_TABLE_BYTES);
    std::string text, error;
    if (!gReadInputText(path, text, &error, MAX_TABLE_BYTES)) {
        log.Log(LOG_FATAL, gUtilMessageText(8001), error.c_str());
        return false;
    }
    // A final newline counts as one more line, so this is an upper bound on the rows: "1,2\n3,4\n"
    // counts 3.
    const std::size_t rows = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    if (rows > MAX_TABLE_ROWS)
        throw refused + " holds " + std::to_string(rows) + " lines; a table holds at most " +
            std::to_string(MAX_TABLE_ROWS);
    // A line has one cell more than it has commas: "1,2\n3,4" has 2 lines and 2 commas, hence 4
    // cells. Both limits are tested before parsing, so an oversized table is never built.
    const std::size_t cells = rows + std::size_t(std::count(text.begin(), text.end(), ','));
    if (cells > MAX_TABLE_CELLS)
        throw refused + " holds " + std::to_string(cells) + " cells; a table holds at most " +
            std::to_string(MAX_TABLE_CELLS);
    const bool read = gParseDataTable(text, 0, nullptr, table, LOG_ERROR, path);
    if (read && rowLines) {
        // A line gives a row when it holds anything but blanks and commas.
        std::size_t line = 1, from = 0;
        for (;;) {
            // find gives npos, the largest size_t, when no newline is left, so the minimum ends
            // the last line at the end of the text.
            const std::size_t end = std::min(text.find('\n', from), text.size());
            // strchr also finds the terminating zero of its list, so a zero byte is tested apart
            // and counts as content. For "1,2\n\n3,4" the lines kept are 1 and 3.
            for (std::size_t i = from; i < end; ++i)
                if (!std::strchr(" \r\t,", text[i]) || text[i] == '\0') {
                    rowLines->push_back(line);
                    break;
                }
            if (end >= text.size())
                break;
            from = end + 1;
            ++line;
        }
        // When this scan and the parser disagree on the number of rows, no line can be matched to
        // a row. The list is then empty although the read succeeded, and callers have to allow for
        // that.
        if (rowLines->size() != table.size())
            rowLines->clear();
    }
    return read;
}

void TSubStage::RequireImpulseFits(long long bits, const std::string& what) const
{
    const double perBit = mContext.samplesPerBitRatio;
    // Fewer than 1 bit, or a ratio that is NaN or below 1, is not judged here. The product is
    // taken in double, so a huge bit count cannot overflow: 3 bits at 12.5 samples need ceil(37.5)
    // = 38.
    if (bits < 1 || !(perBit >= 1.0) ||
        std::ceil(double(bits) * perBit) <= double(MAX_IMPULSE_TAPS))
        return;
    throw StageName() + ": " + what + " of " + std::to_string(bits) + " bits at " +
        gFormat("%g", perBit) + " samples per bit (MDL_BIT_TIME " + mContext.bitTimeText +
        " over MDL_SAMP_INT " + mContext.sampleIntervalText + ") would be longer than " +
        std::to_string(MAX_IMPULSE_TAPS) + " samples";
}

void TSubStage::RequireSamplesPerBit(double least, const std::string& why) const
{
    // The negation makes a NaN ratio fail, unlike in RequireImpulseFits.
    if (!(mContext.samplesPerBitRatio >= least))
        throw StageName() + ": " + mContext.ratioText + ": " + why;
}

void TSubStage::CurrentSettings(std::vector<std::string>& texts) const
{
    texts.clear();
    for (int i = 0; i < EntryCount(); ++i)
        texts.push_back(Value(i));
    // SameSettings relies on this order: the entries, then sample interval, bit time and
    // modulation.
    texts.push_back(mContext.sampleIntervalText);
    texts.push_back(mContext.bitTimeText);
    texts.push_back(mContext.modulationText);
}

bool TSubStage::SameSettings() const
{
    // The 3 stands for the context texts after the entries. The size test also keeps the indexing
    // below in range.
    if (!mHaveParsed || mParsedSettings.size() != std::size_t(EntryCount()) + 3)
        return false;
    for (int i = 0; i < EntryCount(); ++i)
        if (Value(i) != mParsedSettings[std::size_t(i)])
            return false;
    const std::string* timing = &mParsedSettings[std::size_t(EntryCount())];
    return mContext.sampleIntervalText == timing[0] && mContext.bitTimeText == timing[1] &&
           mContext.modulationText == timing[2];
}

void TSubStage::KeepSettings()
{
    CurrentSettings(mParsedSettings);
    mHaveParsed = true;
}

void TSubStage::ForgetSettings()
{
    // Clearing the flag is enough; the old texts stay unused until KeepSettings replaces them.
    mHaveParsed = false;
}

std::string TSubStage::FileStamp(const std::string& path)
{
    int64_t mtime = 0;
    // A missing file and an empty path both give an empty stamp.
    if (path.empty() || !os::ModTimeNs(path, mtime))
        return std::string();
    return path + "|" + std::to_string(gFileSize(path)) + "|" + std::to_string(mtime);
}

}  // namespace ORV

/*
 * Turns the text of an IBIS file into the records of a TIbsFile and reports faults to a
 * TIbsChecker along the way. A parser is run once per text: a keyword line picks the section and
 * the block to read, and a data line goes to the reader of the current block. The readers write
 * through pointers into the vectors of the TIbsFile, so the section pointers are dropped before a
 * new section is added. Checks that need the whole file, such as a name that nothing defines, wait
 * until the last line is read.
 */
#include "cmlib/ibis/kit/ibsParser.h"

#include "cmlib/ibis/kit/ibsNumber.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace ORV {

namespace {

// Counted in bytes of the line without its line end: 120 passes and 121 is reported. The text of
// the message in Run spells the number out, so the two have to change together.
constexpr size_t kLongLine = 120;

// Works byte by byte. The cast matters because std::tolower is undefined for a negative char,
// which a byte above 127 can be.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only a is lowered, so b has to be written in lower case or the two can never match.
bool same(const std::string& a, const char* b) { return lower(a) == b; }

// An equals sign separates words just as a blank does, so "V_fixture = 3.3" and "V_fixture 3.3"
// both give the two words V_fixture and 3.3. Runs of separators give no empty words, and a blank
// line gives an empty list.
std::vector<std::string> tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '=' || c == '\v' || c == '\f') {
            if (!cur.empty())
                out.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// Looked up by the normal form of a keyword, so entries are in lower case with single blanks; an
// entry such as "Pin_Mapping" would never match. Keyword asks here only after its own branches and
// BufferKeyword have declined the key.
const std::set<std::string>& skippedKeywords()
{
    static const std::set<std::string> s = {
        "file name", "file rev", "date", "source", "notes", "disclaimer", "copyright",
        "manufacturer", "package", "pin", "package model", "pin mapping", "diff pin",
        "series pin mapping", "series switch groups", "model selector", "define package model",
        "end package model", "oem", "description", "number of sections", "number of pins",
        "pin numbers", "model data", "end model data", "resistance matrix", "inductance matrix",
        "capacitance matrix", "bandwidth", "row", "alternate package models",
        "end alternate package models", "node declarations", "end node declarations",
        "circuit call", "end circuit call", "external model", "end external model",
        "external circuit", "end external circuit", "algorithmic model", "end algorithmic model",
        "receiver thresholds", "composite current", "isso pu", "isso pd", "test data",
        "end test data", "test load", "rising waveform near", "falling waveform near",
        "rising waveform far", "falling waveform far", "diff rising waveform near",
        "diff falling waveform near", "diff rising waveform far", "diff falling waveform far",
        "begin board description", "end board description", "begin emission model",
        "end emission model", "ibis ver", "comment char", "model"};
    return s;
}

// Compared with the lowered Model_type. A type added here that drives the pin also belongs in
// drivesHigh or drivesLow, or Finish will not ask for its tables and ramp.
const std::set<std::string>& modelTypes()
{
    static const std::set<std::string> s = {
        "input", "output", "i/o", "3-state", "open_drain", "i/o_open_drain", "open_sink",
        "i/o_open_sink", "open_source", "i/o_open_source", "input_ecl", "output_ecl", "i/o_ecl",
        "3-state_ecl", "series", "series_switch", "terminator", "i/o_diff", "output_diff",
        "3-state_diff", "input_diff"};
    return s;
}

// Tells Data which reader gets the next data line. NONE holds only until the first keyword; SKIP
// drops data lines silently. Each keyword starts from SKIP, and a branch that wants data sets its
// own block.
enum class TBlock {
    NONE, SKIP, MODEL_PARAMS, SUBMODEL_PARAMS, TRIPLE, MODEL_SPEC, DRIVER_SCHEDULE, ADD_SUBMODEL,
    RAMP, TABLE, WAVEFORM, SERIES_MOSFET, SUBMODEL_SPEC, PIN, MODEL_SELECTOR
};

// Model types that drive the pin high through [Pullup], and low through [Pulldown].
bool drivesHigh(const std::string& type)
{
    static const std::set<std::string> s = {
        "output", "i/o", "3-state", "open_source", "i/o_open_source", "output_diff", "i/o_diff",
        "3-state_diff"};
    return s.count(type) != 0;
}

bool drivesLow(const std::string& type)
{
    static const std::set<std::string> s = {
        "output", "i/o", "3-state", "open_drain", "i/o_open_drain", "open_sink", "i/o_open_sink",
        "output_ecl", "i/o_ecl", "3-state_ecl", "output_diff", "i/o_diff", "3-state_diff"};
    return s.count(type) != 0;
}

// A keyword as IBIS writes it, from its normal form ("power clamp" -> "POWER Clamp").
std::string displayKeyword(const std::string& key)
{
    // Walks the words between blanks. The last word ends at key.size(), which puts start one past
    // the size and stops the loop. For example "gnd clamp reference" becomes "GND Clamp
    // Reference", and "series mosfet" becomes "Series MOSFET".
    std::string out;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(' ', start);
        if (end == std::string::npos)
            end = key.size();
        std::string word = key.substr(start, end - start);
        if (word == "power" || word == "gnd" || word == "mosfet")
            for (char& c : word)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        else if (!word.empty())
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        out += (out.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

// [Pin] model names that stand for no model.
bool reservedPinModel(const std::string& name)
{
    // Finish passes over these names, in any case, before it looks for a [Model] or [Model
    // Selector] of the pin's name.
    const std::string n = lower(name);
    return n == "power" || n == "gnd" || n == "nc" || n == "na";
}

// The values a buffer is simulated with lie within these: beyond them a value is a fault of the
// file (a unit left out, "C_comp 2" for 2 pF, or a table written by a broken tool), not a buffer.
struct TRange {
    // The upper bound belongs to the range; the lower one does too unless loOpen is set. The text
    // is written by hand and printed after "must be", so it has to be changed along with the
    // numbers. A NaN fails the comparisons in Holds and so counts as outside.
    double lo, hi;
    bool loOpen;       // lo itself is outside
    const char* text;  // "from 0 F to 1e-6 F"
    bool Holds(double v) const { return (loOpen ? v > lo : v >= lo) && v <= hi; }
};
// Supplies of tens of volts, tables to twice the supply.
const TRange kVoltage{-1e3, 1e3, false, "from -1000 V to 1000 V"};
// Strong drivers give a tenth of an ampere, clamp tables a few amperes at their ends.
const TRange kCurrent{-1e6, 1e6, false, "from -1e6 A to 1e6 A"};
// Waveform and pulse-table times, delays: nanoseconds.
const TRange kTime{-1.0, 1.0, false, "from -1 s to 1 s"};
// Unlike kTime this refuses negative values: a table may start before time zero, a delay may not.
const TRange kDelay{0.0, 1.0, false, "from 0 s to 1 s"};
// Die, fixture and package capacitances: picofarads.
const TRange kCapacitance{0.0, 1e-6, false, "from 0 F to 1e-6 F"};
const TRange kInductance{0.0, 1e-3, false, "from 0 H to 1e-3 H"};
// A load the buffer drives (R_fixture, R_load), and a series resistance (R_dut).
const TRange kLoad{1e-3, 1e9, false, "from 0.001 ohm to 1e9 ohm"};
// Zero is allowed here, since a series resistance may be absent, while kLoad starts at 0.001 ohm.
const TRange kSeries{0.0, 1e9, false, "from 0 ohm to 1e9 ohm"};
// [Ramp]: the 20-80 % swing and its time, both positive.
const TRange kSwing{0.0, 1e3, true, "above 0 V and at most 1000 V"};
// The lower bound is open because a slew time of zero would leave the ratio dV/dt without a finite
// value.
const TRange kSlewTime{0.0, 1.0, true, "above 0 s and at most 1 s"};
// The steepest I-V table: real ones reach a few hundred siemens in a clamp's knee.
constexpr double kSteepest = 1e9;

// The ranges of a table's first column and of its typ, min and max columns, and what they are.
struct TColumns {
    // Null ranges mean that the columns are not range checked; InRange accepts any number when it
    // gets a null range.
    const TRange* x;
    const char* xName;
    const TRange* y;
    const char* yName;
};

// Takes the normal form of the keyword. Gentle compares the returned y with the address of
// kCurrent to recognise an I-V table, so a table given an equal range in another object would lose
// its steepness check.
TColumns columnsOf(const std::string& tableKey)
{
    if (tableKey == "pullup" || tableKey == "pulldown" || tableKey == "power clamp" || tableKey == "gnd clamp")
        return {&kVoltage, "voltage", &kCurrent, "current"};
    if (tableKey == "power pulse table" || tableKey == "gnd pulse table" || tableKey == "rising waveform" ||
        tableKey == "falling waveform")
        return {&kTime, "time", &kVoltage, "voltage"};
    return {nullptr, "", nullptr, ""};  // tables the buffer does not read
}

class TParser {
public:
    // The checker and the file are held by reference and must outlive the parser. The records are
    // filled in place, so whatever was read before a fault stays in the file.
    TParser(TIbsChecker& checker, const std::string& name, TIbsFile& file)
        : mChk(checker), mName(name), mFile(file)
    {
    }

    void Run(const std::string& text)
    {
        const std::vector<std::string> lines = ibsSplitLines(text);
        for (const std::string& line : lines) {
            // Counted before the line is read, so messages use line numbers that start at 1. Lines
            // after [End] are neither read nor checked for length.
            ++mLine;
            if (mEnded)
                break;
            if (line.size() > kLongLine)
                Msg(TIbsChecker::CAUTION, "line longer than 120 characters");
            Line(line);
        }
        // Runs also when the text is empty or has no [End], because the checks for missing
        // keywords belong to it.
        Finish();
    }

private:
    // The section being read.
    TIbsOwner Owner() const
    {
        // At most one of the three pointers is set while lines are read, since EndSection clears
        // them all before a section is opened. With none set the owner stays FRAME.
        TIbsOwner o;
        if (mModel)
            o.kind = TIbsOwner::MODEL, o.name = mModel->name;
        else if (mSub)
            o.kind = TIbsOwner::SUBMODEL, o.name = mSub->name;
        else if (mSelector)
            o.kind = TIbsOwner::SELECTOR, o.name = mSelector->name;
        return o;
    }
    static TIbsOwner Of(TIbsOwner::TKind kind, const std::string& name)
    {
        TIbsOwner o;
        o.kind = kind;
        o.name = name;
        return o;
    }
    // A message of a section names it first ("[Model] BUF: ..."), unless its text begins so.
    void Msg(TIbsChecker::TSeverity s, const std::string& text, unsigned long line, const TIbsOwner& owner)
    {
        // A line of 0 stands for the current line. Checks made after reading pass the stored line
        // of the record instead, as mLine then stands at the end of the text.
        mChk.Message(s, mName, line ? line : mLine, Labelled(owner, text), owner);
    }
    static std::string Labelled(const TIbsOwner& owner, const std::string& text)
    {
        // With owner BUF, the text "number "x" does not parse" goes out as "[Model] BUF: number
        // "x" does not parse", while "[Model] BUF has no C_comp" is passed on as it is. A FRAME
        // owner has an empty label and adds nothing.
        const std::string label = Label(owner);
        const bool named = label.empty() || text.compare(0, label.size(), label) == 0;
        return named ? text : label + ": " + text;
    }
    static std::string Label(const TIbsOwner& o)
    {
        switch (o.kind) {
        case TIbsOwner::MODEL: return "[Model] " + o.name;
        case TIbsOwner::SUBMODEL: return "[Submodel] " + o.name;
        case TIbsOwner::SELECTOR: return "[Model Selector] " + o.name;
        default: return std::string();
        }
    }
    void Msg(TIbsChecker::TSeverity s, const std::string& text, unsigned long line = 0)
    {
        Msg(s, text, line, Owner());
    }
    void Error(const std::string& text) { Msg(TIbsChecker::ERROR, text); }
    // Blames the file's frame even when a section is open, by passing a default owner in place of
    // Owner().
    void FrameError(const std::string& text, unsigned long line = 0)
    {
        Msg(TIbsChecker::ERROR, text, line, TIbsOwner());
    }

    std::string StripComment(const std::string& text) const
    {
        // Cuts at the first comment character wherever it stands, using the character in force on
        // this line.
        const size_t at = text.find(mComment);
        return at == std::string::npos ? text : text.substr(0, at);
    }

    void Line(const std::string& raw)
    {
        // Leading blanks and tabs are allowed before a keyword or a comment. A line of nothing
        // else is dropped here but has already been counted by Run.
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos)
            return;
        if (raw[first] == mComment)
            return;
        if (raw[first] == '[') {
            const size_t close = raw.find(']', first);
            if (close == std::string::npos) {
                FrameError("keyword without closing ']'");
                // Without a readable key the following data lines cannot be placed, so they are
                // dropped rather than fed to the block that was open before.
                mBlock = TBlock::SKIP;
                return;
            }
            const std::string key = ibsNormalKeyword(raw.substr(first + 1, close - first - 1));
            const std::string rest = raw.substr(close + 1);
            // This key is handled before the rest of the line is stripped. In "[Comment Char]
            // |_char" the argument begins with the comment character in force, and StripComment
            // would leave nothing of it.
            if (key == "comment char") {
                CommentChar(tokens(rest));
                return;
            }
            Keyword(key, tokens(StripComment(rest)));
            return;
        }
        std::vector<std::string> t = tokens(StripComment(raw));
        if (!t.empty())
            Data(t);
    }

    void CommentChar(const std::vector<std::string>& t)
    {
        mSeenKeyword = true;
        mBlock = TBlock::SKIP;
        static const char* kValid = "!\"#$%&'()*,:;<>?@\\^`{|}~";
        // The word has to be one valid character plus "_char", six characters in all: "!_char"
        // passes and makes '!' the comment character. On a fault the old character stays in force.
        if (t.empty() || t[0].size() != 6 || lower(t[0].substr(1)) != "_char" ||
            !std::strchr(kValid, t[0][0])) {
            Error("[Comment Char] needs a comment character followed by _char");
            return;
        }
        mComment = t[0][0];
    }

    void Keyword(const std::string& key, const std::vector<std::string>& args)
    {
        // Read before mSeenKeyword is set on the next line; otherwise [IBIS Ver] could never be
        // seen as the first keyword.
        const bool firstKeyword = !mSeenKeyword;
        mSeenKeyword = true;
        // A keyword ends the data of the one before it. The pointers are cleared and the block
        // falls back to SKIP, so a branch that sets no block has its data lines ignored. The
        // section pointers stay, because many keywords continue the same [Model].
        mTriple = nullptr;
        mTable = nullptr;
        mWave = nullptr;
        mMosfet = nullptr;
        mBlock = TBlock::SKIP;

        if (key == "ibis ver") {
            // A repeat is reported as such and not also as being out of place. The version is
            // taken from the first word, and a later [IBIS Ver] that has one replaces it.
            if (mSeenVer)
                FrameError("[IBIS Ver] given twice");
            else if (!firstKeyword)
                FrameError("[IBIS Ver] must be the first keyword");
            mSeenVer = true;
            if (args.empty())
                FrameError("[IBIS Ver] without a version");
            else
                mFile.version = args[0];
            EndSection();
            return;
        }
        if (key == "end") {
            // Run stops at the next line, and Finish uses the flag to tell a closed file from one
            // that just runs out.
            mEnded = true;
            EndSection();
            return;
        }
        if (key == "component") {
            EndSection();
            if (args.empty())
                FrameError("[Component] without a name");
            // The name list and the records each grow by one, with an empty name when none is
            // given, so the same index means the same component in both.
            mFile.components.push_back(args.empty() ? std::string() : args[0]);
            TIbsComponent c;
            c.name = mFile.components.back();
            c.line = mLine;
            mFile.componentRecords.push_back(c);
            return;
        }
        if (key == "model") {
            // The pointer is assigned after Section returns, because Section calls EndSection,
            // which clears it.
            mModel = Section(mFile.models, "[Model]", args, TBlock::MODEL_PARAMS);
            return;
        }
        if (key == "submodel") {
            mSub = Section(mFile.submodels, "[Submodel]", args, TBlock::SUBMODEL_PARAMS);
            return;
        }
        if (key == "model selector" || key == "define package model" || key == "package model" ||
            key == "pin" || key == "package" || key == "manufacturer" || key == "diff pin" ||
            key == "series pin mapping" || key == "pin mapping") {
            // These keywords stand outside a [Model] or [Submodel], so they close it. A [Pullup]
            // that follows [Pin] without a new [Model] finds no section and is reported as
            // unknown.
            EndSection();
            if (key == "model selector") {
                mSelector = Section(mFile.modelSelectors, "[Model Selector]", args, TBlock::MODEL_SELECTOR);
                return;
            }
            // The last [Component] owns its [Manufacturer], [Package] and [Pin].
            TIbsComponent* c = mFile.componentRecords.empty() ? nullptr : &mFile.componentRecords.back();
            // The flags are what Finish tests to report a component without these keywords. Before
            // the first [Component] there is no record, and c is null.
            if (c && key == "manufacturer")
                c->hasManufacturer = true;
            if (c && key == "package")
                c->hasPackage = true;
            if (key == "pin") {
                if (c)
                    c->hasPin = true;
                // Set even when there is no component, so the rows are still collected and their
                // model names checked by Finish.
                mBlock = TBlock::PIN;
            }
            return;
        }
        // BufferKeyword dereferences mSub when mModel is null, so it may be called only while one
        // of them is set.
        if (mModel || mSub) {
            if (BufferKeyword(key, args))
                return;
        }
        // A skipped keyword leaves the section open. In a [Model], a [Pullup] that comes after
        // [Notes] still belongs to that model, and the lines of [Notes] are dropped by SKIP.
        if (skippedKeywords().count(key))
            return;
        Msg(TIbsChecker::WARNING, "unknown keyword [" + key + "] ignored");
    }

    // A new named section of the list, read in block; a section without a name is a fault of the
    // file's frame.
    template <class T>
    T* Section(std::vector<T>& list, const char* keyword, const std::vector<std::string>& args, TBlock block)
    {
        // Has to come before emplace_back, which may move the elements of the list and leave
        // mModel, mSub or mSelector pointing at freed memory. The pointer returned here holds
        // until the same list grows again.
        EndSection();
        list.emplace_back();
        T* section = &list.back();
        section->line = mLine;
        if (args.empty())
            FrameError(std::string(keyword) + " without a name");
        else
            section->name = args[0];
        // Set for a section without a name as well, so its contents are read and checked like
        // those of a named one.
        mBlock = block;
        return section;
    }

    void EndSection()
    {
        // Also forgets the [On] or [Off] state, which points into the model, and the keywords
        // given so far, so the next section may give them afresh.
        mModel = nullptr;
        mSub = nullptr;
        mSelector = nullptr;
        mState = nullptr;
        mGiven.clear();
    }

    // False (reported) when the section (or waveform) gave the keyword or subparameter before:
    // IBIS gives each once, and a second one would silently replace or extend the first.
    bool FirstTime(std::unordered_map<std::string, unsigned long>& given, const std::string& key,
                   const std::string& shown)
    {
        // The emplace leaves an existing entry alone, so a third occurrence still names the line
        // of the first one.
        const auto at = given.emplace(key, mLine);
        if (at.second)
            return true;
        Error(shown + " given twice (first at line " + std::to_string(at.first->second) + ")");
        return false;
    }
    bool FirstKeyword(const std::string& key)
    {
        if (FirstTime(mGiven, StatePrefix(key), "[" + displayKeyword(key) + "]"))
            return true;
        // The rows under the repeated keyword are dropped; they would otherwise be appended to the
        // first table.
        mBlock = TBlock::SKIP;
        return false;
    }
    // Series keywords belong to the [On] or [Off] state in force.
    std::string StatePrefix(const std::string& key) const
    {
        // Under [On] the key "r series" is kept as "on r series" and under [Off] as "off r
        // series", so a model may give [R Series] once for each state. The model's own series
        // state adds no prefix.
        if (mModel && mState == &mModel->on)
            return "on " + key;
        if (mModel && mState == &mModel->off)
            return "off " + key;
        return key;
    }

    // Keywords inside a [Model] or [Submodel]; false when the key is not one of them.
    bool BufferKeyword(const std::string& key, const std::vector<std::string>& args)
    {
        // The keywords below are common to both kinds of section, so the destinations are chosen
        // once here. Nothing is marked present until a branch matches.
        TIbsRamp* ramp = mModel ? &mModel->ramp : &mSub->ramp;
        TIbsTable* pullup = mModel ? &mModel->pullup : &mSub->pullup;
        TIbsTable* pulldown = mModel ? &mModel->pulldown : &mSub->pulldown;
        TIbsTable* powerClamp = mModel ? &mModel->powerClamp : &mSub->powerClamp;
        TIbsTable* gndClamp = mModel ? &mModel->gndClamp : &mSub->gndClamp;
        std::vector<TIbsWaveform>* rising = mModel ? &mModel->rising : &mSub->rising;
        std::vector<TIbsWaveform>* falling = mModel ? &mModel->falling : &mSub->falling;

        if (key == "ramp") {
            // A repeat also returns true: the key was recognised, and false would send Keyword on
            // to its warning for unknown keywords.
            if (!FirstKeyword(key))
                return true;
            ramp->present = true;
            mRamp = ramp;
            mBlock = TBlock::RAMP;
            return true;
        }
        TIbsTable* table = key == "pullup"        ? pullup
                           : key == "pulldown"    ? pulldown
                           : key == "power clamp" ? powerClamp
                           : key == "gnd clamp"   ? gndClamp
                                                  : nullptr;
        // The pulse tables exist only in a [Submodel]. In a [Model] no branch takes them, and the
        // key comes out as unknown.
        if (!table && mSub && key == "power pulse table")
            table = &mSub->powerPulse;
        if (!table && mSub && key == "gnd pulse table")
            table = &mSub->gndPulse;
        if (!table && mModel && key == "series current") {
            // State() may select the model's own series state here, and it does so before
            // FirstKeyword forms the key from the state in force.
            table = &State()->seriesCurrent;
        }
        if (table) {
            if (!FirstKeyword(key))
                return true;
            table->present = true;
            table->line = mLine;
            mTable = table;
            mTableKey = key;
            mBlock = TBlock::TABLE;
            // Gentle compares a row with the last one that gave the column; without this reset the
            // first row would be measured against the end of the table before it.
            for (TIbsRow& last : mLastGiven)
                last = TIbsRow();
            return true;
        }
        if (key == "rising waveform" || key == "falling waveform") {
            // A section may hold several waveforms of one kind, so there is no FirstKeyword here.
            // Each gets its own record and a cleared mWaveGiven, which lets every waveform name
            // its own fixture. Growing the list may move the earlier records, but only the newest
            // is pointed to.
            std::vector<TIbsWaveform>* list = key[0] == 'r' ? rising : falling;
            list->emplace_back();
            mWave = &list->back();
            mWave->line = mLine;
            mWaveGiven.clear();
            mTableKey = key;
            mBlock = TBlock::WAVEFORM;
            return true;
        }
        // From here on the keywords belong to a [Model] alone, and mModel may be dereferenced
        // below.
        if (mSub) {
            if (key == "submodel spec") {
                if (!FirstKeyword(key))
                    return true;
                mSub->hasSubmodelSpec = true;
                mBlock = TBlock::SUBMODEL_SPEC;
                return true;
            }
            return false;
        }
        TIbsModel& m = *mModel;
        TIbsTriple* triple = nullptr;
        // State() is called only in the branch that matches, because the call itself can select a
        // state and mark it present.
        if (key == "temperature range") triple = &m.temperatureRange;
        else if (key == "voltage range") triple = &m.voltageRange;
        else if (key == "pullup reference") triple = &m.pullupReference;
        else if (key == "pulldown reference") triple = &m.pulldownReference;
        else if (key == "power clamp reference") triple = &m.powerClampReference;
        else if (key == "gnd clamp reference") triple = &m.gndClampReference;
        else if (key == "rgnd") triple = &m.rgnd;
        else if (key == "rpower") triple = &m.rpower;
        else if (key == "rac") triple = &m.rac;
        else if (key == "cac") triple = &m.cac;
        else if (key == "ttgnd") triple = &m.ttgnd;
        else if (key == "ttpower") triple = &m.ttpower;
        else if (key == "r series") triple = &State()->rSeries;
        else if (key == "l series") triple = &State()->lSeries;
        else if (key == "c series") triple = &State()->cSeries;
        else if (key == "rl series") triple = &State()->rlSeries;
        else if (key == "lc series") triple = &State()->lcSeries;
        else if (key == "rc series") triple = &State()->rcSeries;
        if (triple) {
            if (!FirstKeyword(key))
                return true;
            triple->present = true;
            mTripleKey = key;
            // The three values may follow the keyword, as in "[Voltage Range] 3.3 3.0 3.6", or
            // stand on the next data line. In the second case the TRIPLE block waits for that
            // line, and mTripleKey tells KeywordTriple what it belongs to.
            if (args.empty()) {
                mTriple = triple;
                mBlock = TBlock::TRIPLE;
            } else {
                KeywordTriple(args, *triple);
            }
            return true;
        }
        if (key == "on" || key == "off") {
            // The state holds for the series keywords that follow, until the other state is named
            // or the section ends.
            mState = key == "on" ? &m.on : &m.off;
            mState->present = true;
            return true;
        }
        if (key == "series mosfet") {
            TIbsSeriesState* s = State();
            // May be given several times; each one adds a record with its own Vds and rows.
            s->mosfets.emplace_back();
            mMosfet = &s->mosfets.back();
            mTableKey = key;
            mBlock = TBlock::SERIES_MOSFET;
            return true;
        }
        if ((key == "model spec" || key == "driver schedule" || key == "add submodel") && !FirstKeyword(key))
            return true;
        if (key == "model spec") {
            m.hasModelSpec = true;
            mBlock = TBlock::MODEL_SPEC;
            return true;
        }
        if (key == "driver schedule") {
            mBlock = TBlock::DRIVER_SCHEDULE;
            return true;
        }
        if (key == "add submodel") {
            mBlock = TBlock::ADD_SUBMODEL;
            return true;
        }
        return false;
    }

    // Series elements go to the [On] or [Off] state in force, else to the model's own.
    TIbsSeriesState* State()
    {
        // Needs mModel. The first series keyword outside [On] and [Off] selects the model's own
        // state, which then stays in force until [On] or [Off] replaces it.
        if (!mState) {
            mState = &mModel->series;
            mState->present = true;
        }
        return mState;
    }

    // One value: a number, or "NA" when allowed. False (reported) when it does not parse, or
    // when a range is given and the number lies outside it (what names it in the report).
    bool ParseValue(const std::string& text, TIbsValue& v, bool naAllowed = true, const TRange* range = nullptr,
                    const std::string& what = std::string())
    {
        // Cleared first, so NA and a number that does not parse both leave the value not given. NA
        // returns true, which is why callers test the given flag before using the value.
        v = TIbsValue();
        if (naAllowed && ibsIsNA(text))
            return true;
        double x = 0.0;
        if (!ibsParseNumber(text, x)) {
            Error("number \"" + text + "\" does not parse");
            return false;
        }
        // Stored before the range test, so a number outside the range remains in the record
        // although false is returned.
        v.given = true;
        v.value = x;
        return InRange(range, what, text, x);
    }

    bool InRange(const TRange* range, const std::string& what, const std::string& text, double x)
    {
        // For "C_comp 2 NA NA" the typ value is 2, above the upper bound of 1e-6, and the report
        // reads: C_comp typ "2" must be from 0 F to 1e-6 F.
        if (!range || range->Holds(x))
            return true;
        Error(what + " \"" + text + "\" must be " + range->text);
        return false;
    }

    bool ExpectCount(const std::vector<std::string>& t, size_t n, const char* what)
    {
        if (t.size() == n)
            return true;
        Error(std::string(what) + " needs " + std::to_string(n) + " columns, found " +
              std::to_string(t.size()));
        return false;
    }

    // typ, min and max from t[from..from+2].
    // what names the quantity in a range report ("C_comp" gives "C_comp typ").
    void ParseTriple(const std::vector<std::string>& t, size_t from, TIbsTriple& out, const TRange* range = nullptr,
                     const std::string& what = std::string())
    {
        // Set even when the values are faulty, so that Finish does not add a message that the
        // keyword is missing.
        out.present = true;
        // Needs exactly three values after the first from words: from is 0 for the line of a
        // keyword and 1 after a name. The list must hold at least from words, since the
        // subtraction in the message is unsigned.
        if (t.size() != from + 3) {
            Error("typ, min and max expected, found " + std::to_string(t.size() - from) +
                  " values");
            return;
        }
        ParseValue(t[from], out.typ, true, range, what + " typ");
        ParseValue(t[from + 1], out.min, true, range, what + " min");
        ParseValue(t[from + 2], out.max, true, range, what + " max");
    }

    // The value of a keyword such as [Voltage Range]: typ must be given ([Temperature Range]
    // may leave it out).
    void KeywordTriple(const std::vector<std::string>& t, TIbsTriple& out)
    {
        // The supply and the rails the buffer's tables refer to.
        const bool volts = mTripleKey == "voltage range" || mTripleKey == "pullup reference" ||
                           mTripleKey == "pulldown reference" || mTripleKey == "power clamp reference" ||
                           mTripleKey == "gnd clamp reference";
        // Only voltages have a range here. The other keywords that take three values, such as
        // [Rac] and [R Series], are checked for being numbers and no more.
        ParseTriple(t, 0, out, volts ? &kVoltage : nullptr, "[" + displayKeyword(mTripleKey) + "]");
        // A wrong count has been reported by ParseTriple, and t[0] may be no typ value at all.
        if (t.size() != 3)
            return;
        if (mTripleKey != "temperature range" && ibsIsNA(t[0]))
            Error("[" + displayKeyword(mTripleKey) + "] typ column is NA");
        // Kept for Finish, which reports a supply of 0 V at this line.
        if (mTripleKey == "voltage range" && mModel)
            mModel->voltageRangeLine = mLine;
    }

    // C_comp and its parts: typ must be given.
    void ModelTriple(const std::vector<std::string>& t, TIbsTriple& out)
    {
        // The name is still in t[0], so a complete line has four words and the values start at 1.
        ParseTriple(t, 1, out, &kCapacitance, t[0]);
        if (t.size() == 4 && ibsIsNA(t[1]))
            Error(t[0] + " typ column is NA");
    }

    // A single value after a subparameter name.
    void ParseSingle(const std::vector<std::string>& t, TIbsValue& out, const TRange* range = nullptr)
    {
        if (t.size() != 2) {
            Error(t[0] + " needs one value, found " + std::to_string(t.size() - 1));
            return;
        }
        // A failed line leaves the value not given, except that a number outside its range is
        // reported and kept.
        ParseValue(t[1], out, true, range, t[0]);
    }

    bool ParseRow(const std::vector<std::string>& t, TIbsRow& row)
    {
        if (!ExpectCount(t, 4, "table row"))
            return false;
        // The key picks the ranges. A table that columnsOf does not know, such as [Series
        // Current], has its numbers parsed without range checks.
        const TColumns c = columnsOf(mTableKey);
        const std::string table = "[" + displayKeyword(mTableKey) + "] ";
        TIbsValue x;
        // NA is refused in the first column, because a row without its voltage or time cannot be
        // placed in order.
        bool ok = ParseValue(t[0], x, false, c.x, table + c.xName);
        if (ibsIsNA(t[1])) {
            // The row stays for the corners of its other columns.
            TIbsOwner owner = Owner();
            owner.typGap = true;
            // Labelled here because the same text is kept in typGaps. Msg finds the label already
            // at the front and adds no second one, so the message and the stored text agree.
            const std::string text =
                Labelled(owner, "[" + displayKeyword(mTableKey) + "] row of " + t[0] + " has NA in its typ column");
            Msg(TIbsChecker::ERROR, text, 0, owner);
            std::vector<TIbsTypGap>* gaps = mModel ? &mModel->typGaps : mSub ? &mSub->typGaps : nullptr;
            if (gaps)
                gaps->push_back({mTableKey, mLine, text});
        }
        // ParseValue stands before "&& ok" so that each column is parsed and reported even when an
        // earlier one has failed. NA counts as success, and a row lacking only its typ value is
        // still accepted.
        ok = ParseValue(t[1], row.typ, true, c.y, table + "typ " + c.yName) && ok;
        ok = ParseValue(t[2], row.min, true, c.y, table + "min " + c.yName) && ok;
        ok = ParseValue(t[3], row.max, true, c.y, table + "max " + c.yName) && ok;
        row.x = x.value;
        return ok;
    }

    void ParseWord(const std::vector<std::string>& t, std::string& out)
    {
        // Nothing is assigned on a wrong count, so callers that test for an empty word stay quiet
        // after this message.
        if (t.size() != 2) {
            Error(t[0] + " needs one word, found " + std::to_string(t.size() - 1));
            return;
        }
        out = t[1];
    }

    void Data(const std::vector<std::string>& t)
    {
        // Each block is set only by the keyword that also sets the pointer its case uses, so the
        // pointers are not tested again here.
        switch (mBlock) {
        case TBlock::NONE:
            // NONE lasts until a keyword is met, so this speaks of the lines above the first one.
            if (!mSeenKeyword)
                Msg(TIbsChecker::WARNING, "text before the first keyword ignored");
            return;
        case TBlock::SKIP:
            return;
        case TBlock::MODEL_PARAMS:
            ModelParam(t);
            return;
        case TBlock::SUBMODEL_PARAMS:
            if (same(t[0], "submodel_type")) {
                if (FirstTime(mGiven, "submodel_type", t[0]))
                    ParseWord(t, mSub->submodelType);
            }
            else
                Msg(TIbsChecker::WARNING, "unknown subparameter " + t[0] + " ignored");
            return;
        case TBlock::TRIPLE:
            KeywordTriple(t, *mTriple);
            // A keyword of this kind takes one data line; further lines before the next keyword
            // are dropped.
            mBlock = TBlock::SKIP;
            return;
        case TBlock::PIN:
            if (t.size() < 3) {
                FrameError("[Pin] row needs a pin, a signal and a model name");
                return;
            }
            // The third word is the model name. It is only noted here, as the [Model] it names
            // usually comes later in the file; Finish looks it up.
            mFile.pinModels.push_back({mLine, t[2]});
            return;
        case TBlock::MODEL_SELECTOR:
            // The first word is the model and the rest of the line is not used. CheckSelectors
            // resolves the name once all models are known.
            mSelector->entries.push_back({mLine, t[0]});
            return;
        case TBlock::MODEL_SPEC: {
            TIbsNamedTriple n;
            n.name = t[0];
            // No range is given because the rows of this keyword are of different kinds. The name
            // is kept as written, and a repeated one adds another entry.
            ParseTriple(t, 1, n.value);
            mModel->modelSpec.push_back(n);
            return;
        }
        case TBlock::SUBMODEL_SPEC: {
            TIbsTriple* dst = same(t[0], "v_trigger_r")   ? &mSub->vTriggerRise
                              : same(t[0], "v_trigger_f") ? &mSub->vTriggerFall
                              : same(t[0], "off_delay")   ? &mSub->offDelay
                                                          : nullptr;
            // A name that is not used still has its values parsed into this, so a malformed number
            // is reported there too.
            TIbsTriple ignored;
            // The key carries the keyword in front because mGiven is shared by the whole section;
            // a plain name could meet a subparameter of the same spelling.
            if (dst && !FirstTime(mGiven, "submodel spec " + lower(t[0]), "[Submodel Spec] " + t[0]))
                return;
            const bool delay = dst == &mSub->offDelay;
            ParseTriple(t, 1, dst ? *dst : ignored, !dst ? nullptr : delay ? &kDelay : &kVoltage,
                        "[Submodel Spec] " + t[0]);
            return;
        }
        case TBlock::DRIVER_SCHEDULE: {
            if (!ExpectCount(t, 5, "[Driver Schedule] row"))
                return;
            TIbsScheduleRow r;
            r.model = t[0];
            const std::string of = "[Driver Schedule] " + t[0] + " ";
            // The values are parsed one by one for their own reports, but the row is kept only if
            // all four pass. NA passes and leaves that delay not given.
            bool ok = ParseValue(t[1], r.riseOnDelay, true, &kDelay, of + "Rise_on_dly");
            ok = ParseValue(t[2], r.riseOffDelay, true, &kDelay, of + "Rise_off_dly") && ok;
            ok = ParseValue(t[3], r.fallOnDelay, true, &kDelay, of + "Fall_on_dly") && ok;
            ok = ParseValue(t[4], r.fallOffDelay, true, &kDelay, of + "Fall_off_dly") && ok;
            if (ok)
                mModel->driverSchedule.push_back(r);
            return;
        }
        case TBlock::ADD_SUBMODEL: {
            if (!ExpectCount(t, 2, "[Add Submodel] row"))
                return;
            // The mode is compared in any case and stored as written. The line is kept because the
            // submodel may be defined further down, and only Finish can tell that it is missing.
            if (!same(t[1], "driving") && !same(t[1], "non-driving") && !same(t[1], "all")) {
                Error("[Add Submodel] mode " + t[1] + " is not Driving, Non-Driving or All");
                return;
            }
            TIbsAddSubmodelRow r;
            r.line = mLine;
            r.submodel = t[0];
            r.mode = t[1];
            mModel->addSubmodels.push_back(r);
            return;
        }
        case TBlock::RAMP:
            RampLine(t);
            return;
        case TBlock::TABLE: {
            TIbsRow r;
            // The order of the tests matters. A row with a bad number is not compared with others,
            // and Gentle comes last because it updates mLastGiven, so a row out of order leaves no
            // trace there.
            if (ParseRow(t, r) && InOrder(mTable->rows, r, IsTimeTable()) && Gentle(r))
                mTable->rows.push_back(r);
            return;
        }
        case TBlock::WAVEFORM:
            WaveformLine(t);
            return;
        case TBlock::SERIES_MOSFET: {
            // This setting shares the block with the rows and is told apart by its first word.
            if (same(t[0], "vds")) {
                ParseSingle(t, mMosfet->vds);
                return;
            }
            TIbsRow r;
            if (ParseRow(t, r) && InOrder(mMosfet->rows, r, false))
                mMosfet->rows.push_back(r);
            return;
        }
        }
    }

    bool IsTimeTable() const { return mTableKey == "power pulse table" || mTableKey == "gnd pulse table"; }

    // Times of a V-T table must increase; voltages of an I-V table must increase (or all
    // decrease) row by row. False (reported) for a row out of order.
    bool InOrder(const std::vector<TIbsRow>& rows, const TIbsRow& r, bool time)
    {
        if (rows.empty())
            return true;
        const double last = rows.back().x;
        // Times must always increase. Voltages get their direction from the first two rows, so the
        // second only has to differ from the first. After 5 and 3 the table falls: 1 is accepted,
        // and 4 is reported because it is not below 3.
        bool ok = r.x > last;
        if (!time && rows.size() >= 2)
            ok = rows[1].x > rows[0].x ? r.x > last : r.x < last;
        else if (!time)
            ok = r.x != last;
        if (ok)
            return true;
        char text[160];
        const TClassicLocale numbers;
        std::snprintf(text, sizeof text, "%s %g does not follow %g in [%s]: %s", time ? "time" : "voltage",
                      r.x, last, displayKeyword(mTableKey).c_str(),
                      time ? "times must increase" : "voltages must increase (or all decrease)");
        Error(text);
        return false;
    }

    // Between the rows of an I-V table that give a column, its current changes by at most
    // kSteepest per volt (a conductance of 1 nohm): a steeper step stalls the simulator's time
    // steps ("Timestep too small"). False (reported) for a row that makes one.
    bool Gentle(const TIbsRow& r)
    {
        // Compares addresses, not bounds. Rows of the pulse tables and of tables without ranges
        // pass unchecked.
        if (columnsOf(mTableKey).y != &kCurrent)
            return true;
        static const char* const kColumns[] = {"typ", "min", "max"};
        const TIbsValue* now[3] = {&r.typ, &r.min, &r.max};
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            // A column with NA keeps its older entry, so the next given value is measured over the
            // full gap. With values at -1 V and 1 V and NA at 0 V, the step spans 2 V.
            if (!now[k]->given)
                continue;
            TIbsRow& last = mLastGiven[k];
            // In mLastGiven the typ member holds the value of column k, whichever that is. A step
            // of 0.01 A over 1e-12 V gives 1e10 S, above the limit of 1e9; the same step over 1 V
            // gives 0.01 S.
            const double g = last.typ.given ? std::fabs(now[k]->value - last.typ.value) / std::fabs(r.x - last.x) : 0.0;
            // One message per row is enough, but the loop goes on so that the other columns still
            // update their last given row.
            if (g > kSteepest && ok) {
                char text[240];
                const TClassicLocale numbers;
                std::snprintf(text, sizeof text,
                              "[%s] %s current changes by %g A over %g V from the row of %g V: %g S, at most %g S",
                              displayKeyword(mTableKey).c_str(), kColumns[k], now[k]->value - last.typ.value,
                              r.x - last.x, last.x, g, kSteepest);
                Error(text);
                ok = false;
            }
            last.x = r.x;
            last.typ = *now[k];
        }
        return ok;
    }

    void ModelParam(const std::vector<std::string>& t)
    {
        TIbsModel& m = *mModel;
        const std::string name = lower(t[0]);
        static const std::set<std::string> known = {
            "model_type", "polarity", "enable", "vinl", "vinh", "vmeas", "vref", "rref", "cref", "c_comp",
            "c_comp_pullup", "c_comp_pulldown", "c_comp_power_clamp", "c_comp_gnd_clamp"};
        // Only known names are watched for repeats; an unknown one gets its warning each time. A
        // name added to the chain below has to be added to the set as well, or a second value
        // would silently replace the first.
        if (known.count(name) && !FirstTime(mGiven, name, t[0]))
            return;
        if (name == "model_type") {
            ParseWord(t, m.modelType);
            // The word is empty when ParseWord has failed, which has been reported. An unknown
            // type is kept as written, so Finish does not call it missing.
            if (!m.modelType.empty() && !modelTypes().count(lower(m.modelType)))
                Error("unknown Model_type " + m.modelType);
        } else if (name == "polarity") {
            ParseWord(t, m.polarity);
            if (!m.polarity.empty() && !same(m.polarity, "non-inverting") &&
                !same(m.polarity, "inverting"))
                Error("Polarity " + m.polarity + " is not Non-Inverting or Inverting");
        } else if (name == "enable") {
            ParseWord(t, m.enable);
            if (!m.enable.empty() && !same(m.enable, "active-high") && !same(m.enable, "active-low"))
                Error("Enable " + m.enable + " is not Active-High or Active-Low");
        } else if (name == "vinl") {
            ParseSingle(t, m.vinl, &kVoltage);
        } else if (name == "vinh") {
            ParseSingle(t, m.vinh, &kVoltage);
        } else if (name == "vmeas") {
            ParseSingle(t, m.vmeas);
        } else if (name == "vref") {
            ParseSingle(t, m.vref);
        } else if (name == "rref") {
            ParseSingle(t, m.rref);
        } else if (name == "cref") {
            ParseSingle(t, m.cref);
        } else if (name == "c_comp") {
            ModelTriple(t, m.cComp);
        } else if (name == "c_comp_pullup") {
            ModelTriple(t, m.cCompPullup);
        } else if (name == "c_comp_pulldown") {
            ModelTriple(t, m.cCompPulldown);
        } else if (name == "c_comp_power_clamp") {
            ModelTriple(t, m.cCompPowerClamp);
        } else if (name == "c_comp_gnd_clamp") {
            ModelTriple(t, m.cCompGndClamp);
        } else {
            Msg(TIbsChecker::WARNING, "unknown subparameter " + t[0] + " ignored");
        }
    }

    void RampLine(const std::vector<std::string>& t)
    {
        const std::string name = lower(t[0]);
        // The key is prefixed because the ramp shares mGiven with the other keywords of its
        // section.
        if ((name == "r_load" || name == "dv/dt_r" || name == "dv/dt_f") &&
            !FirstTime(mGiven, "ramp " + name, "[Ramp] " + t[0]))
            return;
        if (name == "r_load") {
            ParseSingle(t, mRamp->rLoad, &kLoad);
            return;
        }
        const bool rise = name == "dv/dt_r";
        if (!rise && name != "dv/dt_f") {
            Msg(TIbsChecker::WARNING, "unknown [Ramp] subparameter " + t[0] + " ignored");
            return;
        }
        TIbsTriple& dv = rise ? mRamp->dvRise : mRamp->dvFall;
        TIbsTriple& dt = rise ? mRamp->dtRise : mRamp->dtFall;
        dv = TIbsTriple();
        dt = TIbsTriple();
        dv.present = dt.present = true;
        if (t.size() != 4) {
            Error(t[0] + " needs typ, min and max, found " + std::to_string(t.size() - 1) +
                  " values");
            return;
        }
        TIbsValue* dvs[3] = {&dv.typ, &dv.min, &dv.max};
        TIbsValue* dts[3] = {&dt.typ, &dt.min, &dt.max};
        // Reported, but the loop still reads min and max for the corners that have them.
        if (ibsIsNA(t[1]))
            Error(t[0] + " typ column is NA");
        for (int i = 0; i < 3; ++i) {
            const std::string& s = t[size_t(i) + 1];
            if (ibsIsNA(s))
                continue;
            double a = 0.0, b = 0.0;
            // A part that does not parse leaves the column not given in both triples, so dV and dt
            // are given together or not at all.
            if (!ibsParseRatio(s, a, b)) {
                Error("ratio \"" + s + "\" does not parse");
                continue;
            }
            static const char* const kColumns[] = {" typ", " min", " max"};
            const size_t slash = s.find('/');
            // The parse has made sure of exactly one slash, so both parts can be cut out for the
            // report. For "1.98/0.5n" the swing 1.98 lies above 0 and within 1000 V, and the time
            // 0.5e-9 above 0 and within 1 s.
            InRange(&kSwing, "[Ramp] " + t[0] + kColumns[i] + " dV", s.substr(0, slash), a);
            InRange(&kSlewTime, "[Ramp] " + t[0] + kColumns[i] + " dt", s.substr(slash + 1), b);
            *dvs[i] = {true, a};
            *dts[i] = {true, b};
        }
    }

    void WaveformLine(const std::vector<std::string>& t)
    {
        double x = 0.0;
        // A line that starts with a number is a table row; otherwise its first word names a
        // subparameter. This lets the fixture lines and the rows share one block.
        if (ibsParseNumber(t[0], x)) {
            TIbsRow r;
            if (ParseRow(t, r) && InOrder(mWave->rows, r, true))
                mWave->rows.push_back(r);
            return;
        }
        const std::string name = lower(t[0]);
        TIbsWaveform& w = *mWave;
        TIbsValue* dst = name == "v_fixture"       ? &w.vFixture
                         : name == "v_fixture_min" ? &w.vFixtureMin
                         : name == "v_fixture_max" ? &w.vFixtureMax
                         : name == "r_fixture"     ? &w.rFixture
                         : name == "l_fixture"     ? &w.lFixture
                         : name == "c_fixture"     ? &w.cFixture
                         : name == "r_dut"         ? &w.rDut
                         : name == "l_dut"         ? &w.lDut
                         : name == "c_dut"         ? &w.cDut
                                                   : nullptr;
        if (!dst) {
            if (t.size() == 4)  // a row whose time does not parse
                Error("number \"" + t[0] + "\" does not parse");
            else
                Msg(TIbsChecker::WARNING, "unknown waveform subparameter " + t[0] + " ignored");
            return;
        }
        if (!FirstTime(mWaveGiven, name, "[" + displayKeyword(mTableKey) + "] " + t[0]))
            return;
        // The range follows from the destination. What is left after the resistances, inductances
        // and capacitances are the three fixture voltages, so a new subparameter of another kind
        // needs its own case here.
        const TRange* range = dst == &w.rFixture                     ? &kLoad
                              : dst == &w.rDut                       ? &kSeries
                              : dst == &w.lFixture || dst == &w.lDut ? &kInductance
                              : dst == &w.cFixture || dst == &w.cDut ? &kCapacitance
                                                                     : &kVoltage;
        ParseSingle(t, *dst, range);
    }

    void Finish()
    {
        // No section is open any more, so messages without an explicit owner belong to the frame
        // until a loop below sets a pointer again. mBlock and mTableKey are left alone, as the
        // last check needs them.
        mModel = nullptr;
        mSub = nullptr;
        mSelector = nullptr;
        const unsigned long last = mLine ? mLine : 1;
        if (!mSeenVer)
            FrameError("missing [IBIS Ver]", last);
        if (mFile.components.empty())
            FrameError("missing [Component]", last);
        for (const TIbsComponent& c : mFile.componentRecords) {
            for (const auto& need : {std::make_pair(c.hasManufacturer, "[Manufacturer]"),
                                     std::make_pair(c.hasPackage, "[Package]"),
                                     std::make_pair(c.hasPin, "[Pin]")})
                if (!need.first)
                    FrameError("[Component] " + c.name + " has no " + need.second, c.line);
        }
        std::unordered_set<std::string> models;
        for (const TIbsModel& m : mFile.models)
            models.insert(lower(m.name));
        std::unordered_set<std::string> selectors;
        for (const TIbsSelector& s : mFile.modelSelectors)
            selectors.insert(lower(s.name));
        for (const TIbsModelRef& p : mFile.pinModels) {
            const std::string name = lower(p.model);
            // A pin may name a model or a selector. The message goes straight to the checker, so
            // no label is put before its text, and the owner is the missing model itself.
            if (!reservedPinModel(p.model) && !models.count(name) && !selectors.count(name))
                mChk.Message(TIbsChecker::ERROR, mName, p.line,
                             "[Pin] names model " + p.model + ", which the file does not define",
                             Of(TIbsOwner::MODEL, p.model));
        }
        CheckSelectors(models, selectors);
        CheckNamesOnce();
        if (mFile.models.empty())
            FrameError("missing [Model]", last);
        for (TIbsModel& m : mFile.models) {
            // Makes Owner() name this model in the messages below, including those of EmptyTables.
            mModel = &m;
            if (m.modelType.empty()) {
                Msg(TIbsChecker::ERROR, "[Model] " + m.name + " has no Model_type", m.line);
                // Without a type it is unknown which keywords the model needs, so its remaining
                // checks in this loop are left out.
                continue;
            }
            const std::string type = lower(m.modelType);
            const bool anyCComp = m.cComp.present || m.cCompPullup.present || m.cCompPulldown.present ||
                                  m.cCompPowerClamp.present || m.cCompGndClamp.present;
            // Any one of the five capacitances will do, and the series types need none.
            if (!anyCComp && type != "series" && type != "series_switch")
                Msg(TIbsChecker::ERROR, "[Model] " + m.name + " has no C_comp", m.line);
            // [Voltage Range] is the supply unless [Pullup Reference] gives it (ECL logic runs
            // from 0 V).
            const bool ecl = type.size() > 4 && type.compare(type.size() - 4, 4, "_ecl") == 0;
            const TIbsTriple& range = m.voltageRange;
            // Only a given corner can be zero, as NA leaves the value not given. Several zero
            // corners make one message.
            if (!ecl && !m.pullupReference.present &&
                ((range.typ.given && range.typ.value == 0.0) || (range.min.given && range.min.value == 0.0) ||
                 (range.max.given && range.max.value == 0.0)))
                Msg(TIbsChecker::ERROR, "[Voltage Range] of 0 V", m.voltageRangeLine);
            // A model of a [Driver Schedule] drives through the models it schedules.
            if (m.driverSchedule.empty()) {
                const std::string of = "[Model] " + m.name + " of Model_type " + m.modelType + " has no ";
                // For example, open_drain drives only low, so it needs [Pulldown] and [Ramp] but
                // not [Pullup], while output needs all three.
                if (drivesHigh(type) && !m.pullup.present)
                    Msg(TIbsChecker::ERROR, of + "[Pullup]", m.line);
                if (drivesLow(type) && !m.pulldown.present)
                    Msg(TIbsChecker::ERROR, of + "[Pulldown]", m.line);
                if ((drivesHigh(type) || drivesLow(type)) && !m.ramp.present)
                    Msg(TIbsChecker::ERROR, of + "[Ramp]", m.line);
            }
            EmptyTables(m.pullup, m.pulldown, m.powerClamp, m.gndClamp, m.rising, m.falling);
            EmptyTable("Series Current", m.series.seriesCurrent);
            EmptyTable("Series Current", m.on.seriesCurrent);
            EmptyTable("Series Current", m.off.seriesCurrent);
        }
        // Has to be cleared before the submodels are checked: Owner() tests mModel first and would
        // blame the last model for their faults.
        mModel = nullptr;
        for (TIbsSubmodel& s : mFile.submodels) {
            mSub = &s;
            EmptyTables(s.pullup, s.pulldown, s.powerClamp, s.gndClamp, s.rising, s.falling);
            EmptyTable("POWER Pulse Table", s.powerPulse);
            EmptyTable("GND Pulse Table", s.gndPulse);
        }
        mSub = nullptr;
        // Submodel names, as model names, match in any case.
        std::unordered_set<std::string> submodels;
        // Collected before the rows are tested, so a [Submodel] may stand before or after the
        // model that adds it.
        for (const TIbsSubmodel& s : mFile.submodels)
            submodels.insert(lower(s.name));
        for (const TIbsModel& m : mFile.models)
            for (const TIbsAddSubmodelRow& r : m.addSubmodels)
                if (!submodels.count(lower(r.submodel)))
                    Msg(TIbsChecker::ERROR,
                        "[Add Submodel] names " + r.submodel + ", which no [Submodel] defines",
                        r.line, Of(TIbsOwner::MODEL, m.name));
        if (!mEnded) {
            // The block still tells what the last line belonged to, so a file cut off within a
            // table names that table.
            const bool inTable = mBlock == TBlock::TABLE || mBlock == TBlock::WAVEFORM ||
                                 mBlock == TBlock::SERIES_MOSFET;
            FrameError(inTable ? "file ends inside [" + displayKeyword(mTableKey) + "], without [End]"
                               : "file ends without [End]",
                       last);
        }
    }

    // Each [Model Selector] offers one or more models, each defined by a [Model] (not by another
    // selector).
    void CheckSelectors(const std::unordered_set<std::string>& models,
                        const std::unordered_set<std::string>& selectors)
    {
        for (const TIbsSelector& s : mFile.modelSelectors) {
            const TIbsOwner owner = Of(TIbsOwner::SELECTOR, s.name);
            const std::string of = "[Model Selector] " + s.name;
            if (s.entries.empty())
                Msg(TIbsChecker::ERROR, of + " offers no model", s.line, owner);
            const std::string self = lower(s.name);
            for (const TIbsModelRef& e : s.entries) {
                const std::string name = lower(e.model);
                if (models.count(name))
                    continue;
                // The selector's own name is tested first, because it is among the selectors too
                // and would otherwise get the less exact message. An entry found among the models
                // has already passed, even if a selector shares the name.
                const std::string why = name == self         ? " names itself, not a [Model]"
                                        : selectors.count(name) ? " names [Model Selector] " + e.model + ", not a [Model]"
                                                                : " names model " + e.model + ", which no [Model] defines";
                Msg(TIbsChecker::ERROR, of + why, e.line, owner);
            }
        }
    }

    // One name stands for one section: a [Model] or [Model Selector] (a [Pin] row may name
    // either), or a [Submodel]; names match in any case.
    void CheckNamesOnce()
    {
        // Two maps, because a [Submodel] may share its name with a [Model], while models and
        // selectors share one set of names.
        std::unordered_map<std::string, std::pair<unsigned long, const char*>> first, firstSub;
        auto once = [this](std::unordered_map<std::string, std::pair<unsigned long, const char*>>& seen,
                           const char* keyword, const std::string& name, unsigned long line, TIbsOwner::TKind kind) {
            // Sections without a name were reported when they were read, and two of them are not
            // counted as a repeat.
            if (name.empty())
                return;
            const auto at = seen.emplace(lower(name), std::make_pair(line, keyword));
            if (at.second)
                return;
            const std::string before = at.first->second.second;
            const std::string what = before == keyword ? " is defined twice" : " has the name of a " + before;
            Msg(TIbsChecker::ERROR,
                std::string(keyword) + " " + name + what + " (line " + std::to_string(at.first->second.first) + ")",
                line, Of(kind, name));
        };
        for (const TIbsModel& m : mFile.models)
            once(first, "[Model]", m.name, m.line, TIbsOwner::MODEL);
        for (const TIbsSelector& s : mFile.modelSelectors)
            once(first, "[Model Selector]", s.name, s.line, TIbsOwner::SELECTOR);
        for (const TIbsSubmodel& s : mFile.submodels)
            once(firstSub, "[Submodel]", s.name, s.line, TIbsOwner::SUBMODEL);
    }

    // A table keyword with no rows.
    void EmptyTable(const char* key, const TIbsTable& t)
    {
        // Rows that were refused are not in the table, so a table whose rows all failed is
        // reported here as well.
        if (t.present && t.rows.empty())
            Msg(TIbsChecker::ERROR, std::string("[") + key + "] has no rows", t.line);
    }

    void EmptyTables(const TIbsTable& pu, const TIbsTable& pd, const TIbsTable& pc, const TIbsTable& gc,
                     const std::vector<TIbsWaveform>& rising, const std::vector<TIbsWaveform>& falling)
    {
        EmptyTable("Pullup", pu);
        EmptyTable("Pulldown", pd);
        EmptyTable("POWER Clamp", pc);
        EmptyTable("GND Clamp", gc);
        // The address of the list tells which of the two names to print.
        for (const auto* list : {&rising, &falling})
            for (const TIbsWaveform& w : *list)
                if (w.rows.empty())
                    Msg(TIbsChecker::ERROR,
                        std::string("[") + (list == &rising ? "Rising" : "Falling") + " Waveform] has no rows",
                        w.line);
    }

    TIbsChecker& mChk;
    std::string mName;
    // The section, table and waveform pointers below point into this object's vectors and own
    // nothing.
    TIbsFile& mFile;
    // Stays in force until a valid [Comment Char] replaces it, and applies to the whole text.
    char mComment = '|';
    unsigned long mLine = 0;
    bool mSeenVer = false, mSeenKeyword = false, mEnded = false;
    TBlock mBlock = TBlock::NONE;
    TIbsModel* mModel = nullptr;  // the section being read (or checked, by Finish)
    TIbsSubmodel* mSub = nullptr;
    TIbsSelector* mSelector = nullptr;
    // Null until a series keyword, [On] or [Off] picks a state of the current model.
    TIbsSeriesState* mState = nullptr;
    TIbsTriple* mTriple = nullptr;
    std::string mTripleKey;  // the keyword of the triple being read
    TIbsTable* mTable = nullptr;
    // Also set for waveforms and series MOSFETs. It selects the column ranges and names the table
    // in messages, so it must be set together with the block.
    std::string mTableKey;   // the keyword of the table being read
    TIbsWaveform* mWave = nullptr;
    TIbsRamp* mRamp = nullptr;
    TIbsSeriesMosfet* mMosfet = nullptr;
    // Keywords and subparameters of the section being read (of the waveform being read), with
    // the line that gave each first.
    std::unordered_map<std::string, unsigned long> mGiven, mWaveGiven;
    // Of the I-V table being read: the last row giving each of typ, min and max (as x, typ).
    TIbsRow mLastGiven[3];
};

} // namespace

std::string ibsNormalKeyword(const std::string& keyword)
{
    std::string out;
    for (char c : keyword) {
        // Underscores and tabs count as blanks, and a run of them becomes one. Thus " Voltage_
        // Range " turns into "voltage range", the form that the key comparisons and keyword lists
        // here expect.
        char k = (c == '_' || c == '\t') ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
        if (k == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += k;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<std::string> ibsSplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    // Skipped so that a bracket right after the mark is still the first character of the first
    // line.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        // Drops the carriage return of a CR LF line end; the test against start keeps an empty
        // line from reaching back into the one before.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        // Blank lines are kept, which keeps the line numbers right, while a newline at the very
        // end adds no extra line: "a\r\n\nb\n" gives "a", "" and "b".
        start = end + 1;
    }
    return lines;
}

void ibsParseText(TIbsChecker& checker, const std::string& name, const std::string& text,
                  TIbsFile& out)
{
    // A new parser for each text, so no section, comment character or line count carries over. The
    // file is not cleared first: records are appended to what out already holds.
    TParser(checker, name, out).Run(text);
}

} // namespace ORV

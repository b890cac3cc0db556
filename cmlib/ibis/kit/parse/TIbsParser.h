// The parser of an IBIS file: its state while it reads the lines, and the routines that read
// each kind of line (defined in the ibsParse*.cpp files, one concept each). The parse lands in a
// TIbsFile; faults go to the message sink.
#pragma once

#include "cmlib/ibis/kit/ibsFile.h"
#include "cmlib/ibis/kit/ibsMessages.h"
#include "cmlib/ibis/kit/parse/ibsRanges.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ORV {

class TIbsParser {
public:
    TIbsParser(TIbsMessages& messages, const std::string& name, TIbsFile& file)
        : mMessages(messages), mName(name), mFile(file)
    {
    }

    // Reads the text, then checks the whole file.
    void Run(const std::string& text);

private:
    enum class TBlock {
        NONE, SKIP, MODEL_PARAMS, SUBMODEL_PARAMS, TRIPLE, MODEL_SPEC, DRIVER_SCHEDULE, ADD_SUBMODEL,
        RAMP, TABLE, WAVEFORM, SERIES_MOSFET, SUBMODEL_SPEC, PIN, MODEL_SELECTOR
    };

    // Lines, keywords and the section states: which keyword opens what, where a data line goes.

    // Whose fault a message of this line tells: the section it is in.
    TIbsOwner Owner() const;
    std::string StripComment(const std::string& text) const;

    // One line: blank, a comment, a keyword or data.
    void Line(const std::string& raw);
    void CommentChar(const std::vector<std::string>& t);
    void Keyword(const std::string& key, const std::vector<std::string>& args);

    // A new named section of the list, read in block; a section without a name is a fault of the
    // file's frame.
    template <class T>
    T* Section(std::vector<T>& list, const char* keyword, const std::vector<std::string>& args, TBlock block);
    void EndSection();

    // False (reported) when the section (or waveform) gave the keyword or subparameter before:
    // IBIS gives each once, and a second one would silently replace or extend the first.
    bool FirstTime(std::unordered_map<std::string, unsigned long>& given, const std::string& key,
                   const std::string& shown);
    bool FirstKeyword(const std::string& key);

    // Series keywords belong to the [On] or [Off] state in force.
    std::string StatePrefix(const std::string& key) const;

    // A line of data, read as the block in force reads it.
    void Data(const std::vector<std::string>& t);

    // Messages, each naming the section it concerns.

    static TIbsOwner Of(TIbsOwner::TKind kind, const std::string& name);

    // A message of a section names it first ("[Model] BUF: ..."), unless its text begins so.
    void Msg(TIbsMessages::TSeverity s, const std::string& text, unsigned long line, const TIbsOwner& owner);
    static std::string Labelled(const TIbsOwner& owner, const std::string& text);
    static std::string Label(const TIbsOwner& o);
    void Msg(TIbsMessages::TSeverity s, const std::string& text, unsigned long line = 0);
    void Error(const std::string& text) { Msg(TIbsMessages::ERROR, text); }
    void FrameError(const std::string& text, unsigned long line = 0);

    // The keywords and subparameters of a [Model] or [Submodel].

    // A keyword of the [Model] or [Submodel] being read; false when the key is none of them.
    bool BufferKeyword(const std::string& key, const std::vector<std::string>& args);

    // Series elements go to the [On] or [Off] state in force, else to the model's own.
    TIbsSeriesState* State();
    void ModelParam(const std::vector<std::string>& t);
    void RampLine(const std::vector<std::string>& t);
    void WaveformLine(const std::vector<std::string>& t);

    // Values, typ/min/max triples and words, each read whole and within its range.

    // One value: a number, or "NA" when allowed. False (reported) when it does not read, or
    // when a range is given and the number lies outside it (what names it in the report).
    bool ParseValue(const std::string& text, TIbsValue& v, bool naAllowed = true, const TIbsRange* range = nullptr,
                    const std::string& what = std::string());
    bool InRange(const TIbsRange* range, const std::string& what, const std::string& text, double x);
    bool ExpectCount(const std::vector<std::string>& t, size_t n, const char* what);

    // typ, min and max from t[from..from+2].
    // what names the quantity in a range report ("C_comp" gives "C_comp typ").
    void ParseTriple(const std::vector<std::string>& t, size_t from, TIbsTriple& out, const TIbsRange* range = nullptr,
                     const std::string& what = std::string());

    // The value of a keyword such as [Voltage Range]: typ must be given ([Temperature Range]
    // may leave it out).
    void KeywordTriple(const std::vector<std::string>& t, TIbsTriple& out);

    // C_comp and its parts: typ must be given.
    void ModelTriple(const std::vector<std::string>& t, TIbsTriple& out);

    // A single value after a subparameter name.
    void ParseSingle(const std::vector<std::string>& t, TIbsValue& out, const TIbsRange* range = nullptr);
    void ParseWord(const std::vector<std::string>& t, std::string& out);

    // Table rows, in order and no steeper than a buffer can be.

    bool ParseRow(const std::vector<std::string>& t, TIbsRow& row);
    bool IsTimeTable() const { return mTableKey == "power pulse table" || mTableKey == "gnd pulse table"; }

    // Times of a V-T table must increase; voltages of an I-V table must increase (or all
    // decrease) row by row. False (reported) for a row out of order.
    bool InOrder(const std::vector<TIbsRow>& rows, const TIbsRow& r, bool time);

    // Between the rows of an I-V table that give a column, its current changes by at most
    // kIbsSteepest per volt (a conductance of 1 nohm): a steeper step stalls the simulator's time
    // steps ("Timestep too small"). False (reported) for a row that makes one.
    bool Gentle(const TIbsRow& r);

    // The checks of the whole file, after its last line.

    void Finish();

    // Each [Model Selector] offers one or more models, each defined by a [Model] (not by another
    // selector).
    void CheckSelectors(const std::unordered_set<std::string>& models,
                        const std::unordered_set<std::string>& selectors);

    // One name stands for one section: a [Model] or [Model Selector] (a [Pin] row may name
    // either), or a [Submodel]; names match in any case.
    void CheckNamesOnce();

    // A table keyword with no rows.
    void EmptyTable(const char* key, const TIbsTable& t);
    void EmptyTables(const TIbsBuffer& b);

    TIbsMessages& mMessages;
    std::string mName;
    TIbsFile& mFile;
    char mComment = '|';
    unsigned long mLine = 0;
    bool mSeenVer = false, mSeenKeyword = false, mEnded = false;
    TBlock mBlock = TBlock::NONE;
    TIbsModel* mModel = nullptr;  // the section being read (or checked, by Finish)
    TIbsSubmodel* mSub = nullptr;
    TIbsSelector* mSelector = nullptr;
    TIbsSeriesState* mState = nullptr;
    TIbsTriple* mTriple = nullptr;
    std::string mTripleKey;  // the keyword of the triple being read
    TIbsTable* mTable = nullptr;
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

} // namespace ORV

/*
 * Drives the parse from raw text to the filled TIbsFile. Run feeds lines to Line, which sends
 * bracketed keywords to Keyword and other text to Data. Keyword opens and closes sections and sets
 * mBlock, and Data uses mBlock to decide what a line means, so a line is read in the light of the
 * last keyword. After the last line, or the one with [End], Finish checks the whole. Section
 * pointers lead into vectors of mFile, and EndSection must drop them before such a vector grows.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "cmlib/ibis/kit/parse/ibsParser.h"
#include "cmlib/ibis/kit/parse/ibsVocabulary.h"

#include <cstring>

namespace ORV {

namespace {

constexpr size_t kLongLine = 120;

} // namespace

void TIbsParser::Run(const std::string& text)
{
    const std::vector<std::string> lines = ibsSplitLines(text);
    for (const std::string& line : lines) {
        // Counted before the line is handled, as messages without a line number of their own use
        // mLine.
        ++mLine;
        if (mEnded)
            break;
        // A line of exactly 120 bytes passes, and a longer one is still parsed after the caution.
        if (line.size() > kLongLine)
            Msg(TIbsMessages::CAUTION, "line longer than 120 characters");
        Line(line);
    }
    Finish();
}

// Gives the open section as the owner of a message, or an empty owner outside models, submodels
// and selectors, for example among the pins.
TIbsOwner TIbsParser::Owner() const
{
    TIbsOwner o;
    if (mModel)
        o.kind = TIbsOwner::MODEL, o.name = mModel->name;
    else if (mSub)
        o.kind = TIbsOwner::SUBMODEL, o.name = mSub->name;
    else if (mSelector)
        o.kind = TIbsOwner::SELECTOR, o.name = mSelector->name;
    return o;
}

std::string TIbsParser::StripComment(const std::string& text) const
{
    const size_t at = text.find(mComment);
    return at == std::string::npos ? text : text.substr(0, at);
}

void TIbsParser::Line(const std::string& raw)
{
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos)
        return;
    if (raw[first] == mComment)
        return;
    if (raw[first] == '[') {
        const size_t close = raw.find(']', first);
        if (close == std::string::npos) {
            // The lines below belong to a keyword that cannot be read, so they are skipped until
            // the next one rather than added to the block before it.
            FrameError("keyword without closing ']'");
            mBlock = TBlock::SKIP;
            return;
        }
        const std::string key = ibsNormalKeyword(raw.substr(first + 1, close - first - 1));
        const std::string rest = raw.substr(close + 1);
        // Handled before comments are stripped: in "[Comment Char] |_char" the argument starts
        // with what may be the current comment character, and stripping would leave nothing of it.
        if (key == "comment char") {
            CommentChar(ibsTokens(rest));
            return;
        }
        Keyword(key, ibsTokens(StripComment(rest)));
        return;
    }
    std::vector<std::string> t = ibsTokens(StripComment(raw));
    // A line of nothing but "=" gives no tokens, and the readers behind Data use t[0] unasked.
    if (!t.empty())
        Data(t);
}

void TIbsParser::CommentChar(const std::vector<std::string>& t)
{
    mSeenKeyword = true;
    mBlock = TBlock::SKIP;
    static const char* kValid = "!\"#$%&'()*,:;<>?@\\^`{|}~";
    // Six characters are the comment character itself and the five of "_char", which may be in any
    // case. If the test fails, the old comment character stays in force.
    if (t.empty() || t[0].size() != 6 || ibsLower(t[0].substr(1)) != "_char" ||
        !std::strchr(kValid, t[0][0])) {
        Error("[Comment Char] needs a comment character followed by _char");
        return;
    }
    mComment = t[0][0];
}

void TIbsParser::Keyword(const std::string& key, const std::vector<std::string>& args)
{
    // Taken before the flag is set, as [IBIS Ver] needs to know whether a keyword came before it.
    const bool firstKeyword = !mSeenKeyword;
    mSeenKeyword = true;
    // Drops the targets of the previous keyword and starts from SKIP, so the lines under a keyword
    // that opens no block are ignored. The section itself stays open, and a [Pullup] after an
    // unknown keyword still goes to its model.
    mTriple = nullptr;
    mTable = nullptr;
    mWave = nullptr;
    mMosfet = nullptr;
    mBlock = TBlock::SKIP;

    if (key == "ibis ver") {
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
        // Run stops at the next line, so nothing after [End] is parsed.
        mEnded = true;
        EndSection();
        return;
    }
    if (key == "component") {
        EndSection();
        if (args.empty())
            FrameError("[Component] without a name");
        // A component without a name is still recorded, so that the [Package] or [Pin] below it is
        // not credited to the component before.
        mFile.components.push_back(args.empty() ? std::string() : args[0]);
        TIbsComponent c;
        c.name = mFile.components.back();
        c.line = mLine;
        mFile.componentRecords.push_back(c);
        return;
    }
    if (key == "model") {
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
        // These keywords stand outside models, so they close the one that is open. Of them, only
        // [Model Selector] and [Pin] read the lines below; the others leave the block at SKIP.
        EndSection();
        if (key == "model selector") {
            mSelector = Section(mFile.modelSelectors, "[Model Selector]", args, TBlock::MODEL_SELECTOR);
            return;
        }
        // The last [Component] owns its [Manufacturer], [Package] and [Pin].
        TIbsComponent* c = mFile.componentRecords.empty() ? nullptr : &mFile.componentRecords.back();
        if (c && key == "manufacturer")
            c->hasManufacturer = true;
        if (c && key == "package")
            c->hasPackage = true;
        if (key == "pin") {
            if (c)
                c->hasPin = true;
            // The column headings on the [Pin] line arrive as args and are not used.
            mBlock = TBlock::PIN;
        }
        return;
    }
    // Buffer keywords have a meaning only inside a model or submodel. Elsewhere they go on to the
    // two cases below.
    if (mModel || mSub) {
        if (BufferKeyword(key, args))
            return;
    }
    if (ibsSkippedKeyword(key))
        return;
    Msg(TIbsMessages::WARNING, "unknown keyword [" + key + "] ignored");
}

// Starts a named section: closes the open one, adds an element to its list and returns a pointer
// to it. The pointer holds until the list grows again, which happens in the next call for that
// list, after EndSection has cleared the old pointer. A section without a name is reported but
// kept, so its lines still have somewhere to go.
template <class T>
T* TIbsParser::Section(std::vector<T>& list, const char* keyword, const std::vector<std::string>& args, TBlock block)
{
    EndSection();
    list.emplace_back();
    T* section = &list.back();
    section->line = mLine;
    if (args.empty())
        FrameError(std::string(keyword) + " without a name");
    else
        section->name = args[0];
    mBlock = block;
    return section;
}

// Closes whatever is open. Clearing mGiven makes the once-only rule apply per section, so two
// models may each have a [Ramp].
void TIbsParser::EndSection()
{
    mModel = nullptr;
    mSub = nullptr;
    mSelector = nullptr;
    mState = nullptr;
    mGiven.clear();
}

bool TIbsParser::FirstTime(std::unordered_map<std::string, unsigned long>& given, const std::string& key,
               const std::string& shown)
{
    // emplace does not replace an entry, so the message gives the line of the first use however
    // often the key returns.
    const auto at = given.emplace(key, mLine);
    if (at.second)
        return true;
    Error(shown + " given twice (first at line " + std::to_string(at.first->second) + ")");
    return false;
}

// As FirstTime, for a keyword. A repeat also sets the block to SKIP, so its data lines are dropped
// and the first one's values stand.
bool TIbsParser::FirstKeyword(const std::string& key)
{
    if (FirstTime(mGiven, StatePrefix(key), "[" + ibsDisplayKeyword(key) + "]"))
        return true;
    mBlock = TBlock::SKIP;
    return false;
}

// Makes the key distinct per state, so [R Series] may be given once under [On] and once under
// [Off]: the keys are "on r series" and "off r series".
std::string TIbsParser::StatePrefix(const std::string& key) const
{
    if (mModel && mState == &mModel->on)
        return "on " + key;
    if (mModel && mState == &mModel->off)
        return "off " + key;
    return key;
}

// Hands a data line to the reader for the current block. The caller makes sure that t has at least
// one token.
void TIbsParser::Data(const std::vector<std::string>& t)
{
    switch (mBlock) {
    case TBlock::NONE:
        if (!mSeenKeyword)
            Msg(TIbsMessages::WARNING, "text before the first keyword ignored");
        return;
    case TBlock::SKIP:
        return;
    case TBlock::MODEL_PARAMS:
        ModelParam(t);
        return;
    case TBlock::SUBMODEL_PARAMS:
        if (ibsSame(t[0], "submodel_type")) {
            if (FirstTime(mGiven, "submodel_type", t[0]))
                ParseWord(t, mSub->submodelType);
        }
        else
            Msg(TIbsMessages::WARNING, "unknown subparameter " + t[0] + " ignored");
        return;
    case TBlock::TRIPLE:
        // One line holds the whole triple, so the block goes to SKIP and further lines are
        // ignored.
        KeywordTriple(t, *mTriple);
        mBlock = TBlock::SKIP;
        return;
    case TBlock::PIN:
        // The third token is the model name, and tokens after it are not read. The line number is
        // stored because Finish checks the name later, when all models are known.
        if (t.size() < 3) {
            FrameError("[Pin] row needs a pin, a signal and a model name");
            return;
        }
        mFile.pinModels.push_back({mLine, t[2]});
        return;
    case TBlock::MODEL_SELECTOR:
        // The first token is the model name; the rest of the line is not kept.
        mSelector->entries.push_back({mLine, t[0]});
        return;
    case TBlock::MODEL_SPEC: {
        // Any name is accepted and stored with its values, in file order and with no range to
        // check against.
        TIbsNamedTriple n;
        n.name = t[0];
        ParseTriple(t, 1, n.value, nullptr, "[Model Spec] " + t[0]);
        mModel->modelSpec.push_back(n);
        return;
    }
    case TBlock::SUBMODEL_SPEC: {
        TIbsTriple* dst = ibsSame(t[0], "v_trigger_r")   ? &mSub->vTriggerRise
                          : ibsSame(t[0], "v_trigger_f") ? &mSub->vTriggerFall
                          : ibsSame(t[0], "off_delay")   ? &mSub->offDelay
                                                      : nullptr;
        // A name that is not known has its values parsed into this and dropped, with no range and
        // no check for repeats.
        TIbsTriple ignored;
        if (dst && !FirstTime(mGiven, "submodel spec " + ibsLower(t[0]), "[Submodel Spec] " + t[0]))
            return;
        const bool delay = dst == &mSub->offDelay;
        ParseTriple(t, 1, dst ? *dst : ignored, !dst ? nullptr : delay ? &kIbsDelay : &kIbsVoltage,
                    "[Submodel Spec] " + t[0]);
        return;
    }
    case TBlock::DRIVER_SCHEDULE: {
        // The model name and four delays.
        if (!ExpectCount(t, 5, "[Driver Schedule] row"))
            return;
        TIbsScheduleRow r;
        r.model = t[0];
        const std::string of = "[Driver Schedule] " + t[0] + " ";
        bool ok = ParseValue(t[1], r.riseOnDelay, true, &kIbsDelay, of + "Rise_on_dly");
        ok = ParseValue(t[2], r.riseOffDelay, true, &kIbsDelay, of + "Rise_off_dly") && ok;
        ok = ParseValue(t[3], r.fallOnDelay, true, &kIbsDelay, of + "Fall_on_dly") && ok;
        ok = ParseValue(t[4], r.fallOffDelay, true, &kIbsDelay, of + "Fall_off_dly") && ok;
        // A row with a bad delay is left out whole, after the errors of all four have been
        // reported.
        if (ok)
            mModel->driverSchedule.push_back(r);
        return;
    }
    case TBlock::ADD_SUBMODEL: {
        if (!ExpectCount(t, 2, "[Add Submodel] row"))
            return;
        // The mode may be in any case and is stored as written. Whether the submodel exists is
        // checked in Finish, as it may be defined further down.
        if (!ibsSame(t[1], "driving") && !ibsSame(t[1], "non-driving") && !ibsSame(t[1], "all")) {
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
        // The order matters: Gentle comes last because it remembers the row for the next slope,
        // and a row that does not parse or is out of order must not be remembered.
        if (ParseRow(t, r) && InOrder(mTable->rows, r, IsTimeTable()) && Gentle(r))
            mTable->rows.push_back(r);
        return;
    }
    case TBlock::WAVEFORM:
        WaveformLine(t);
        return;
    case TBlock::SERIES_MOSFET: {
        // Vds is the one subparameter here, and any other line must be a row. The rows are ordered
        // as voltages and get no slope check.
        if (ibsSame(t[0], "vds")) {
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

void ibsParseText(TIbsMessages& messages, const std::string& name, const std::string& text,
                  TIbsFile& out)
{
    // A new parser for each call, so no section, comment character or line count carries over from
    // one text to the next.
    TIbsParser(messages, name, out).Run(text);
}

} // namespace ORV

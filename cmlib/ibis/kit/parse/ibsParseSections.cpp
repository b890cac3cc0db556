#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/ibsNumber.h"
#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "cmlib/ibis/kit/parse/ibsParser.h"
#include "cmlib/ibis/kit/parse/ibsVocabulary.h"

#include <cstring>
#include <set>

namespace ORV {

namespace {

constexpr size_t kLongLine = 120;

} // namespace

void TIbsParser::Run(const std::string& text)
{
    const std::vector<std::string> lines = ibsSplitLines(text);
    for (const std::string& line : lines) {
        ++mLine;
        if (mEnded)
            break;
        if (line.size() > kLongLine)
            Msg(TIbsMessages::CAUTION, "line longer than 120 characters");
        Line(line);
    }
    Finish();
}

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
            FrameError("keyword without closing ']'");
            mBlock = TBlock::SKIP;
            return;
        }
        const std::string key = ibsNormalKeyword(raw.substr(first + 1, close - first - 1));
        const std::string rest = raw.substr(close + 1);
        if (key == "comment char") {
            CommentChar(ibsTokens(rest));
            return;
        }
        Keyword(key, ibsTokens(StripComment(rest)));
        return;
    }
    std::vector<std::string> t = ibsTokens(StripComment(raw));
    if (!t.empty())
        Data(t);
}

void TIbsParser::CommentChar(const std::vector<std::string>& t)
{
    mSeenKeyword = true;
    mBlock = TBlock::SKIP;
    static const char* kValid = "!\"#$%&'()*,:;<>?@\\^`{|}~";
    if (t.empty() || t[0].size() != 6 || ibsLower(t[0].substr(1)) != "_char" ||
        !std::strchr(kValid, t[0][0])) {
        Error("[Comment Char] needs a comment character followed by _char");
        return;
    }
    mComment = t[0][0];
}

void TIbsParser::Keyword(const std::string& key, const std::vector<std::string>& args)
{
    const bool firstKeyword = !mSeenKeyword;
    mSeenKeyword = true;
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
        mEnded = true;
        EndSection();
        return;
    }
    if (key == "component") {
        EndSection();
        if (args.empty())
            FrameError("[Component] without a name");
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
            mBlock = TBlock::PIN;
        }
        return;
    }
    if (mModel || mSub) {
        if (BufferKeyword(key, args))
            return;
    }
    if (ibsSkippedKeyword(key))
        return;
    Msg(TIbsMessages::WARNING, "unknown keyword [" + key + "] ignored");
}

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
    const auto at = given.emplace(key, mLine);
    if (at.second)
        return true;
    Error(shown + " given twice (first at line " + std::to_string(at.first->second) + ")");
    return false;
}

bool TIbsParser::FirstKeyword(const std::string& key)
{
    if (FirstTime(mGiven, StatePrefix(key), "[" + ibsDisplayKeyword(key) + "]"))
        return true;
    mBlock = TBlock::SKIP;
    return false;
}

std::string TIbsParser::StatePrefix(const std::string& key) const
{
    if (mModel && mState == &mModel->on)
        return "on " + key;
    if (mModel && mState == &mModel->off)
        return "off " + key;
    return key;
}

bool TIbsParser::BufferKeyword(const std::string& key, const std::vector<std::string>& args)
{
    TIbsBuffer& buffer = mModel ? static_cast<TIbsBuffer&>(*mModel) : *mSub;
    if (key == "ramp") {
        if (!FirstKeyword(key))
            return true;
        buffer.ramp.present = true;
        mRamp = &buffer.ramp;
        mBlock = TBlock::RAMP;
        return true;
    }
    TIbsTable* table = key == "pullup"        ? &buffer.pullup
                       : key == "pulldown"    ? &buffer.pulldown
                       : key == "power clamp" ? &buffer.powerClamp
                       : key == "gnd clamp"   ? &buffer.gndClamp
                                              : nullptr;
    if (!table && mSub && key == "power pulse table")
        table = &mSub->powerPulse;
    if (!table && mSub && key == "gnd pulse table")
        table = &mSub->gndPulse;
    if (!table && mModel && key == "series current") {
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
        for (TIbsRow& last : mLastGiven)
            last = TIbsRow();
        return true;
    }
    if (key == "rising waveform" || key == "falling waveform") {
        std::vector<TIbsWaveform>* list = key[0] == 'r' ? &buffer.rising : &buffer.falling;
        list->emplace_back();
        mWave = &list->back();
        mWave->line = mLine;
        mWaveGiven.clear();
        mTableKey = key;
        mBlock = TBlock::WAVEFORM;
        return true;
    }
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
        if (args.empty()) {
            mTriple = triple;
            mBlock = TBlock::TRIPLE;
        } else {
            KeywordTriple(args, *triple);
        }
        return true;
    }
    if (key == "on" || key == "off") {
        mState = key == "on" ? &m.on : &m.off;
        mState->present = true;
        return true;
    }
    if (key == "series mosfet") {
        TIbsSeriesState* s = State();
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

TIbsSeriesState* TIbsParser::State()
{
    if (!mState) {
        mState = &mModel->series;
        mState->present = true;
    }
    return mState;
}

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
        KeywordTriple(t, *mTriple);
        mBlock = TBlock::SKIP;
        return;
    case TBlock::PIN:
        if (t.size() < 3) {
            FrameError("[Pin] row needs a pin, a signal and a model name");
            return;
        }
        mFile.pinModels.push_back({mLine, t[2]});
        return;
    case TBlock::MODEL_SELECTOR:
        mSelector->entries.push_back({mLine, t[0]});
        return;
    case TBlock::MODEL_SPEC: {
        TIbsNamedTriple n;
        n.name = t[0];
        ParseTriple(t, 1, n.value);
        mModel->modelSpec.push_back(n);
        return;
    }
    case TBlock::SUBMODEL_SPEC: {
        TIbsTriple* dst = ibsSame(t[0], "v_trigger_r")   ? &mSub->vTriggerRise
                          : ibsSame(t[0], "v_trigger_f") ? &mSub->vTriggerFall
                          : ibsSame(t[0], "off_delay")   ? &mSub->offDelay
                                                      : nullptr;
        TIbsTriple ignored;
        if (dst && !FirstTime(mGiven, "submodel spec " + ibsLower(t[0]), "[Submodel Spec] " + t[0]))
            return;
        const bool delay = dst == &mSub->offDelay;
        ParseTriple(t, 1, dst ? *dst : ignored, !dst ? nullptr : delay ? &kIbsDelay : &kIbsVoltage,
                    "[Submodel Spec] " + t[0]);
        return;
    }
    case TBlock::DRIVER_SCHEDULE: {
        if (!ExpectCount(t, 5, "[Driver Schedule] row"))
            return;
        TIbsScheduleRow r;
        r.model = t[0];
        const std::string of = "[Driver Schedule] " + t[0] + " ";
        bool ok = ParseValue(t[1], r.riseOnDelay, true, &kIbsDelay, of + "Rise_on_dly");
        ok = ParseValue(t[2], r.riseOffDelay, true, &kIbsDelay, of + "Rise_off_dly") && ok;
        ok = ParseValue(t[3], r.fallOnDelay, true, &kIbsDelay, of + "Fall_on_dly") && ok;
        ok = ParseValue(t[4], r.fallOffDelay, true, &kIbsDelay, of + "Fall_off_dly") && ok;
        if (ok)
            mModel->driverSchedule.push_back(r);
        return;
    }
    case TBlock::ADD_SUBMODEL: {
        if (!ExpectCount(t, 2, "[Add Submodel] row"))
            return;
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
        if (ParseRow(t, r) && InOrder(mTable->rows, r, IsTimeTable()) && Gentle(r))
            mTable->rows.push_back(r);
        return;
    }
    case TBlock::WAVEFORM:
        WaveformLine(t);
        return;
    case TBlock::SERIES_MOSFET: {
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

void TIbsParser::ModelParam(const std::vector<std::string>& t)
{
    TIbsModel& m = *mModel;
    const std::string name = ibsLower(t[0]);
    static const std::set<std::string> known = {
        "model_type", "polarity", "enable", "vinl", "vinh", "vmeas", "vref", "rref", "cref", "c_comp",
        "c_comp_pullup", "c_comp_pulldown", "c_comp_power_clamp", "c_comp_gnd_clamp"};
    if (known.count(name) && !FirstTime(mGiven, name, t[0]))
        return;
    if (name == "model_type") {
        ParseWord(t, m.modelType);
        if (!m.modelType.empty() && !ibsKnownModelType(m.modelType))
            Error("unknown Model_type " + m.modelType);
    } else if (name == "polarity") {
        ParseWord(t, m.polarity);
        if (!m.polarity.empty() && !ibsSame(m.polarity, "non-inverting") &&
            !ibsSame(m.polarity, "inverting"))
            Error("Polarity " + m.polarity + " is not Non-Inverting or Inverting");
    } else if (name == "enable") {
        ParseWord(t, m.enable);
        if (!m.enable.empty() && !ibsSame(m.enable, "active-high") && !ibsSame(m.enable, "active-low"))
            Error("Enable " + m.enable + " is not Active-High or Active-Low");
    } else if (name == "vinl") {
        ParseSingle(t, m.vinl, &kIbsVoltage);
    } else if (name == "vinh") {
        ParseSingle(t, m.vinh, &kIbsVoltage);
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
        Msg(TIbsMessages::WARNING, "unknown subparameter " + t[0] + " ignored");
    }
}

void TIbsParser::RampLine(const std::vector<std::string>& t)
{
    const std::string name = ibsLower(t[0]);
    if ((name == "r_load" || name == "dv/dt_r" || name == "dv/dt_f") &&
        !FirstTime(mGiven, "ramp " + name, "[Ramp] " + t[0]))
        return;
    if (name == "r_load") {
        ParseSingle(t, mRamp->rLoad, &kIbsLoad);
        return;
    }
    const bool rise = name == "dv/dt_r";
    if (!rise && name != "dv/dt_f") {
        Msg(TIbsMessages::WARNING, "unknown [Ramp] subparameter " + t[0] + " ignored");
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
    if (ibsIsNA(t[1]))
        Error(t[0] + " typ column is NA");
    for (int i = 0; i < 3; ++i) {
        const std::string& s = t[size_t(i) + 1];
        if (ibsIsNA(s))
            continue;
        double a = 0.0, b = 0.0;
        if (!ibsParseRatio(s, a, b)) {
            Error("ratio \"" + s + "\" does not parse");
            continue;
        }
        static const char* const kColumns[] = {" typ", " min", " max"};
        const size_t slash = s.find('/');
        InRange(&kIbsSwing, "[Ramp] " + t[0] + kColumns[i] + " dV", s.substr(0, slash), a);
        InRange(&kIbsSlewTime, "[Ramp] " + t[0] + kColumns[i] + " dt", s.substr(slash + 1), b);
        *dvs[i] = {true, a};
        *dts[i] = {true, b};
    }
}

void TIbsParser::WaveformLine(const std::vector<std::string>& t)
{
    double x = 0.0;
    const TNumberRead time = gReadReal(t[0], x, ibsNumberPolicy());
    if (time) {
        TIbsRow r;
        if (ParseRow(t, r) && InOrder(mWave->rows, r, true))
            mWave->rows.push_back(r);
        return;
    }
    const std::string name = ibsLower(t[0]);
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
        if (t.size() == 4)  // a row whose time does not read
            Error(time.cause);
        else
            Msg(TIbsMessages::WARNING, "unknown waveform subparameter " + t[0] + " ignored");
        return;
    }
    if (!FirstTime(mWaveGiven, name, "[" + ibsDisplayKeyword(mTableKey) + "] " + t[0]))
        return;
    const TIbsRange* range = dst == &w.rFixture                     ? &kIbsLoad
                          : dst == &w.rDut                       ? &kIbsSeries
                          : dst == &w.lFixture || dst == &w.lDut ? &kIbsInductance
                          : dst == &w.cFixture || dst == &w.cDut ? &kIbsCapacitance
                                                                 : &kIbsVoltage;
    ParseSingle(t, *dst, range);
}

void ibsParseText(TIbsMessages& messages, const std::string& name, const std::string& text,
                  TIbsFile& out)
{
    TIbsParser(messages, name, out).Run(text);
}

} // namespace ORV

/*
 * Reads what stands inside a [Model] or [Submodel]: its keywords, its subparameters, the [Ramp]
 * lines and the waveform lines. BufferKeyword picks the place in the open buffer that a keyword
 * fills and leaves it in a member pointer, with mBlock telling Data which reader gets the lines
 * below. Those readers then write through the pointer, so pointer and block must be set together.
 * Repeats are caught through mGiven, which lasts for the section, and mWaveGiven, which lasts for
 * one waveform.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/ibsNumber.h"
#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "cmlib/ibis/kit/parse/ibsVocabulary.h"

#include <set>

namespace ORV {

// Returns true when the keyword belongs to the open section, even if it is a repeat that was
// reported. False lets Keyword go on to the skipped keywords and the unknown-keyword warning.
bool TIbsParser::BufferKeyword(const std::string& key, const std::vector<std::string>& args)
{
    // Keyword calls this only with a model or a submodel open, so mSub is not null when mModel is.
    TIbsBuffer& buffer = mModel ? static_cast<TIbsBuffer&>(*mModel) : *mSub;
    if (key == "ramp") {
        // On a repeat FirstKeyword has already reported the error and set the block to SKIP, so
        // the second [Ramp] cannot overwrite the first.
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
    // The pulse tables exist only in a submodel and [Series Current] only in a model, so elsewhere
    // these keys leave table null and fall through.
    if (!table && mSub && key == "power pulse table")
        table = &mSub->powerPulse;
    if (!table && mSub && key == "gnd pulse table")
        table = &mSub->gndPulse;
    if (!table && mModel && key == "series current") {
        // The table belongs to the state that [On] or [Off] last chose, or to the model's plain
        // series state if neither came before.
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
        // Gentle measures a slope from the last given value of each column; without this reset the
        // first row would be measured from the end of the previous table.
        for (TIbsRow& last : mLastGiven)
            last = TIbsRow();
        return true;
    }
    if (key == "rising waveform" || key == "falling waveform") {
        std::vector<TIbsWaveform>* list = key[0] == 'r' ? &buffer.rising : &buffer.falling;
        // A buffer may have several waveforms, so there is no FirstKeyword check here. The pointer
        // taken below holds until this list grows again, and by then Keyword has reset mWave.
        list->emplace_back();
        mWave = &list->back();
        mWave->line = mLine;
        // Subparameters are counted per waveform: V_fixture may stand once in each of them, which
        // mGiven, kept for the whole section, would not allow.
        mWaveGiven.clear();
        mTableKey = key;
        mBlock = TBlock::WAVEFORM;
        return true;
    }
    // A submodel takes nothing beyond the shared keywords above except [Submodel Spec]. Returning
    // here also keeps the code below from using mModel, which is null for a submodel.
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
    // State() is called only in the branch whose key matches, because the call marks a series
    // state as present.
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
        // Set before the values are read, so a keyword with bad values still counts as given.
        triple->present = true;
        mTripleKey = key;
        // The three values may follow on the keyword line or stand on the next data line. In the
        // first case the block stays SKIP, as Keyword set it, and lines below are ignored; in the
        // second Data reads one line through mTriple.
        if (args.empty()) {
            mTriple = triple;
            mBlock = TBlock::TRIPLE;
        } else {
            KeywordTriple(args, *triple);
        }
        return true;
    }
    // Redirects the series keywords that follow, such as [R Series], to this state until the other
    // one is named or the section ends. The block stays SKIP, as these keywords have no data lines
    // of their own.
    if (key == "on" || key == "off") {
        mState = key == "on" ? &m.on : &m.off;
        mState->present = true;
        return true;
    }
    if (key == "series mosfet") {
        TIbsSeriesState* s = State();
        // [Series MOSFET] may be repeated, each time adding a table to the current state.
        s->mosfets.emplace_back();
        mMosfet = &s->mosfets.back();
        mTableKey = key;
        mBlock = TBlock::SERIES_MOSFET;
        return true;
    }
    // These three open a block in the model and may come once; a repeat ends here with its lines
    // skipped.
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

// Gives the series state that the next series keyword fills. Before any [On] or [Off] it falls
// back to the model's own series state, and that choice stays in mState until one of them or
// EndSection changes it.
TIbsSeriesState* TIbsParser::State()
{
    if (!mState) {
        mState = &mModel->series;
        mState->present = true;
    }
    return mState;
}

void TIbsParser::ModelParam(const std::vector<std::string>& t)
{
    TIbsModel& m = *mModel;
    const std::string name = ibsLower(t[0]);
    static const std::set<std::string> known = {
        "model_type", "polarity", "enable", "vinl", "vinh", "vmeas", "vref", "rref", "cref", "c_comp",
        "c_comp_pullup", "c_comp_pulldown", "c_comp_power_clamp", "c_comp_gnd_clamp"};
    // Unknown names are not recorded in mGiven, so one that comes twice gets the unknown warning
    // each time and no "given twice" error.
    if (known.count(name) && !FirstTime(mGiven, name, t[0]))
        return;
    if (name == "model_type") {
        ParseWord(t, m.modelType);
        // An empty type is left out here, since Finish reports a model without a Model_type.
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
    // The "ramp " prefix keeps these names apart from the other entries that share mGiven.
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
    // Both triples are cleared and marked present before the columns are read, so a line with
    // errors leaves a ramp that is present but has columns not given.
    dv = TIbsTriple();
    dt = TIbsTriple();
    dv.present = dt.present = true;
    // The name and three ratios make four tokens. A ratio must be written without blanks: "dV/dt_r
    // 1.2 / 0.5n 1.1/0.6n 1.3/0.4n" splits into six tokens and is reported as having 5 values.
    if (t.size() != 4) {
        Error(t[0] + " needs typ, min and max, found " + std::to_string(t.size() - 1) +
              " values");
        return;
    }
    TIbsValue* dvs[3] = {&dv.typ, &dv.min, &dv.max};
    TIbsValue* dts[3] = {&dt.typ, &dt.min, &dt.max};
    // An NA in the typ column is an error, but the loop still runs so that min and max are kept.
    if (ibsIsNA(t[1]))
        Error(t[0] + " typ column is NA");
    for (int i = 0; i < 3; ++i) {
        const std::string& s = t[size_t(i) + 1];
        if (ibsIsNA(s))
            continue;
        static const char* const kColumns[] = {" typ", " min", " max"};
        double a = 0.0, b = 0.0;
        if (!ibsParseRatio(s, a, b)) {
            Error("[Ramp] " + t[0] + kColumns[i] + " \"" + s + "\" is not a ratio dV/dt of two numbers");
            continue;
        }
        // "1.2/0.5n" is split again as text, so that the range check of dV gets "1.2" and that of
        // dt gets "0.5n" as the file writes them. Both numbers are stored whatever InRange
        // returns.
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
    // A first token that reads as a number makes the line a row; otherwise it is taken as a
    // subparameter name. The result is kept because its cause goes into the message below.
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
        // Four tokens are the shape of a row, so the line is reported as an error in its time;
        // with any other count it is an unknown name and just a warning.
        if (t.size() == 4)  // a row whose time does not read
            Error("[" + ibsDisplayKeyword(mTableKey) + "] time " + time.cause);
        else
            Msg(TIbsMessages::WARNING, "unknown waveform subparameter " + t[0] + " ignored");
        return;
    }
    if (!FirstTime(mWaveGiven, name, "[" + ibsDisplayKeyword(mTableKey) + "] " + t[0]))
        return;
    // The range follows from the field chosen above. What is no resistance, inductance or
    // capacitance is one of the three V_fixture values and falls to the voltage range.
    const TIbsRange* range = dst == &w.rFixture                     ? &kIbsLoad
                          : dst == &w.rDut                       ? &kIbsSeries
                          : dst == &w.lFixture || dst == &w.lDut ? &kIbsInductance
                          : dst == &w.cFixture || dst == &w.cDut ? &kIbsCapacitance
                                                                 : &kIbsVoltage;
    ParseSingle(t, *dst, range);
}

} // namespace ORV

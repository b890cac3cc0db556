/*
 * Checks the file as a whole once its lines have been read, when names can be looked up wherever
 * they are defined. Finish first looks at the frame of the file and its components, then resolves
 * the names used by pins and selectors, then checks models and submodels one by one. It reuses
 * mModel and mSub as the current owner, so that messages sent without an owner are filed under the
 * section being checked. Lookups use lower-case names, while messages show the names as written.
 */
#include "cmlib/ibis/kit/parse/TIbsParser.h"

#include "cmlib/ibis/kit/parse/ibsLexer.h"
#include "cmlib/ibis/kit/parse/ibsVocabulary.h"

namespace ORV {

void TIbsParser::Finish()
{
    // The section open at the end of the file must not become the owner of the messages that
    // follow.
    mModel = nullptr;
    mSub = nullptr;
    mSelector = nullptr;
    const unsigned long last = mLine ? mLine : 1;
    if (!mSeenVer)
        FrameError("missing [IBIS Ver]", last);
    if (mFile.components.empty())
        FrameError("missing [Component]", last);
    // Each component must have its own three sections; one in another component does not count.
    for (const TIbsComponent& c : mFile.componentRecords) {
        for (const auto& need : {std::make_pair(c.hasManufacturer, "[Manufacturer]"),
                                 std::make_pair(c.hasPackage, "[Package]"),
                                 std::make_pair(c.hasPin, "[Pin]")})
            if (!need.first)
                FrameError("[Component] " + c.name + " has no " + need.second, c.line);
    }
    std::unordered_set<std::string> models;
    for (const TIbsModel& m : mFile.models)
        models.insert(ibsLower(m.name));
    std::unordered_set<std::string> selectors;
    for (const TIbsSelector& s : mFile.modelSelectors)
        selectors.insert(ibsLower(s.name));
    for (const TIbsModelRef& p : mFile.pinModels) {
        const std::string name = ibsLower(p.model);
        // A pin may name a model, a selector or a reserved word, in any case.
        if (!ibsReservedPinModel(p.model) && !models.count(name) && !selectors.count(name))
            mMessages.Message(TIbsMessages::ERROR, mName, p.line,
                         "[Pin] names model " + p.model + ", which the file does not define",
                         Of(TIbsOwner::MODEL, p.model));
    }
    CheckSelectors(models, selectors);
    CheckNamesOnce();
    if (mFile.models.empty())
        FrameError("missing [Model]", last);
    for (TIbsModel& m : mFile.models) {
        // Makes this model the owner of the messages below.
        mModel = &m;
        if (m.modelType.empty()) {
            Msg(TIbsMessages::ERROR, "[Model] " + m.name + " has no Model_type", m.line);
            // The checks below depend on the type, so a model without one gets this single
            // message, and its empty tables are not reported either.
            continue;
        }
        const std::string type = ibsLower(m.modelType);
        const bool anyCComp = m.cComp.present || m.cCompPullup.present || m.cCompPulldown.present ||
                              m.cCompPowerClamp.present || m.cCompGndClamp.present;
        // Any one of the five C_comp forms is enough, and the two series types need none.
        if (!anyCComp && type != "series" && type != "series_switch")
            Msg(TIbsMessages::ERROR, "[Model] " + m.name + " has no C_comp", m.line);
        // [Voltage Range] is the supply unless [Pullup Reference] gives it (ECL logic runs
        // from 0 V).
        const bool ecl = type.size() > 4 && type.compare(type.size() - 4, 4, "_ecl") == 0;
        const TIbsTriple& range = m.voltageRange;
        // A column counts only when it is given, so one left out is not taken for 0 V. One given
        // column of 0 V is enough for the error.
        if (!ecl && !m.pullupReference.present &&
            ((range.typ.given && range.typ.value == 0.0) || (range.min.given && range.min.value == 0.0) ||
             (range.max.given && range.max.value == 0.0)))
            Msg(TIbsMessages::ERROR, "[Voltage Range] of 0 V", m.voltageRangeLine);
        // A model of a [Driver Schedule] drives through the models it schedules.
        if (m.driverSchedule.empty()) {
            const std::string of = "[Model] " + m.name + " of Model_type " + m.modelType + " has no ";
            if (ibsDrivesHigh(type) && !m.pullup.present)
                Msg(TIbsMessages::ERROR, of + "[Pullup]", m.line);
            if (ibsDrivesLow(type) && !m.pulldown.present)
                Msg(TIbsMessages::ERROR, of + "[Pulldown]", m.line);
            if ((ibsDrivesHigh(type) || ibsDrivesLow(type)) && !m.ramp.present)
                Msg(TIbsMessages::ERROR, of + "[Ramp]", m.line);
        }
        EmptyTables(m);
        EmptyTable("Series Current", m.series.seriesCurrent);
        EmptyTable("Series Current", m.on.seriesCurrent);
        EmptyTable("Series Current", m.off.seriesCurrent);
    }
    // Owner looks at mModel first, so it must be null before the submodels are checked.
    mModel = nullptr;
    for (TIbsSubmodel& s : mFile.submodels) {
        mSub = &s;
        EmptyTables(s);
        EmptyTable("POWER Pulse Table", s.powerPulse);
        EmptyTable("GND Pulse Table", s.gndPulse);
    }
    mSub = nullptr;
    // Submodel names, as model names, match in any case.
    std::unordered_set<std::string> submodels;
    for (const TIbsSubmodel& s : mFile.submodels)
        submodels.insert(ibsLower(s.name));
    // No section is current any more, so the owner is passed in.
    for (const TIbsModel& m : mFile.models)
        for (const TIbsAddSubmodelRow& r : m.addSubmodels)
            if (!submodels.count(ibsLower(r.submodel)))
                Msg(TIbsMessages::ERROR,
                    "[Add Submodel] names " + r.submodel + ", which no [Submodel] defines",
                    r.line, Of(TIbsOwner::MODEL, m.name));
    if (!mEnded) {
        // mBlock still holds the block of the last line read. In these three blocks mTableKey
        // names the open table, so a file cut off in its ground clamp reports "file ends inside
        // [GND Clamp], without [End]".
        const bool inTable = mBlock == TBlock::TABLE || mBlock == TBlock::WAVEFORM ||
                             mBlock == TBlock::SERIES_MOSFET;
        FrameError(inTable ? "file ends inside [" + ibsDisplayKeyword(mTableKey) + "], without [End]"
                           : "file ends without [End]",
                   last);
    }
}

// Each entry of a selector must be a [Model]; naming a selector, itself included, is an error.
// Messages are filed under the selector and carry the line of the entry.
void TIbsParser::CheckSelectors(const std::unordered_set<std::string>& models,
                    const std::unordered_set<std::string>& selectors)
{
    for (const TIbsSelector& s : mFile.modelSelectors) {
        const TIbsOwner owner = Of(TIbsOwner::SELECTOR, s.name);
        const std::string of = "[Model Selector] " + s.name;
        if (s.entries.empty())
            Msg(TIbsMessages::ERROR, of + " offers no model", s.line, owner);
        const std::string self = ibsLower(s.name);
        for (const TIbsModelRef& e : s.entries) {
            const std::string name = ibsLower(e.model);
            if (models.count(name))
                continue;
            // The order of the tests matters: a selector's own name is also in selectors, so the
            // test for itself has to come first.
            const std::string why = name == self         ? " names itself, not a [Model]"
                                    : selectors.count(name) ? " names [Model Selector] " + e.model + ", not a [Model]"
                                                            : " names model " + e.model + ", which no [Model] defines";
            Msg(TIbsMessages::ERROR, of + why, e.line, owner);
        }
    }
}

void TIbsParser::CheckNamesOnce()
{
    // Models and selectors share one map because a pin can name either, so a name used by both
    // would be ambiguous. Submodels have their own map and may share a name with a model.
    std::unordered_map<std::string, std::pair<unsigned long, const char*>> first, firstSub;
    auto once = [this](std::unordered_map<std::string, std::pair<unsigned long, const char*>>& seen,
                       const char* keyword, const std::string& name, unsigned long line, TIbsOwner::TKind kind) {
        // Section has already reported a missing name, and two unnamed sections are not duplicates
        // of each other.
        if (name.empty())
            return;
        // emplace leaves an existing entry alone, so a third definition also refers to the line of
        // the first.
        const auto at = seen.emplace(ibsLower(name), std::make_pair(line, keyword));
        if (at.second)
            return;
        const std::string before = at.first->second.second;
        const std::string what = before == keyword ? " is defined twice" : " has the name of a " + before;
        Msg(TIbsMessages::ERROR,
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

// Reports a table whose keyword was given but which kept no row, also when it had rows and all
// were rejected. A table that was not given is no error here.
void TIbsParser::EmptyTable(const char* key, const TIbsTable& t)
{
    if (t.present && t.rows.empty())
        Msg(TIbsMessages::ERROR, std::string("[") + key + "] has no rows", t.line);
}

void TIbsParser::EmptyTables(const TIbsBuffer& b)
{
    EmptyTable("Pullup", b.pullup);
    EmptyTable("Pulldown", b.pulldown);
    EmptyTable("POWER Clamp", b.powerClamp);
    EmptyTable("GND Clamp", b.gndClamp);
    // A waveform is in its list only because its keyword was read, so no present flag is needed.
    for (const auto* list : {&b.rising, &b.falling})
        for (const TIbsWaveform& w : *list)
            if (w.rows.empty())
                Msg(TIbsMessages::ERROR,
                    std::string("[") + (list == &b.rising ? "Rising" : "Falling") + " Waveform] has no rows",
                    w.line);
}

} // namespace ORV

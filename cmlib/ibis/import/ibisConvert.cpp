// Copies of the kit's parsed [Model] and [Submodel] records into pool records.

#include "cmlib/ibis/import/ibisConvert.h"

#include "cmlib/core/cmReport.h"
#include "cmlib/math/cmMatrix.h"
#include "cmlib/util/cmPool.h"

#include <cctype>
#include <cstring>

namespace ORV {

namespace {

// The position fixes the code: ibisModelTypeCode returns index + 1, so "input" is 1, "3-state" is
// 4 and "terminator" is 17. Inserting or reordering entries changes the codes stored in the
// records.
const char* const kModelTypes[] = {
    "input", "output", "i/o", "3-state", "open_drain", "i/o_open_drain", "open_sink",
    "i/o_open_sink", "open_source", "i/o_open_source", "input_ecl", "output_ecl", "i/o_ecl",
    "3-state_ecl", "series", "series_switch", "terminator"};

// Entry i names the value that ibisConvertModel stores in modelSpec[i], so this order is the
// layout of that array.
const char* const kSpecNames[SPEC_COUNT] = {
    "Vinl", "Vinh", "Vinl+", "Vinl-", "Vinh+", "Vinh-", "S_overshoot_high", "S_overshoot_low",
    "D_overshoot_high", "D_overshoot_low", "D_overshoot_time", "Pulse_high", "Pulse_low",
    "Pulse_time", "Vmeas"};

// Compares without regard to case. The length test comes first, which keeps b[i] inside the
// string, and the casts are needed because tolower is undefined for negative char values.
bool sameText(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Turns the parser's given flag into the NOT_GIVEN marker that the records carry in place of a
// flag.
double valueOf(const TIbsValue& v) { return v.given ? v.value : NOT_GIVEN; }

// The triple with the given typ, its missing min and max counting as that typ.
ibisTriple tripleOf(const TIbsTriple& t, double typ)
{
    // With typ 5, no min and max 5.5 this yields {5, 5, 5.5}. When the caller passes NOT_GIVEN as
    // typ, a missing min or max becomes NOT_GIVEN as well.
    return {typ, t.min.given ? t.min.value : typ, t.max.given ? t.max.value : typ};
}

// A pool node for each item, filled by fill(item, node) (0, or 1 on failure) and linked in the
// items' order, or newest first. 1 when the pool or fill fails.
template <class Node, class Item, class Fill>
int poolList(const std::vector<Item>& items, Node** out, bool newestFirst, cmPool** pool, Fill fill)
{
    *out = nullptr;
    // Points at the link the next node goes into: first the list head, then the last node's next.
    // The last node's next is not written here, so the end of the list rests on new nodes arriving
    // with a null next.
    Node** tail = out;
    for (const Item& item : items) {
        Node* n = ibisPoolNew<Node>(pool);
        // The node is linked only after fill succeeds, so on failure the list holds just the
        // completed nodes before it.
        if (!n || fill(item, n) != 0)
            return 1;
        // Items A, B, C come out as C, B, A in this mode.
        if (newestFirst) {
            n->next = *out;
            *out = n;
        } else {
            *tail = n;
            tail = &n->next;
        }
    }
    return 0;
}

} // namespace

std::string ibisUpper(std::string text)
{
    // The cast keeps characters above 127 from reaching toupper as negative values, which would be
    // undefined.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The failure is reported here once, so callers just pass on a null or a 1 without reporting
// again.
void* ibisPoolNew(cmPool** pool, size_t bytes)
{
    void* p = nullptr;
    if (cmPoolAlloc(bytes, pool, &p) != 0 || !p) {
        cmReport(nullptr, CM_FATAL, 2, nullptr, "parser");
        return nullptr;
    }
    return p;
}

// Copies the terminating zero too. Empty text still yields a one-byte string, so a null result
// means that the pool failed.
char* ibisPoolString(cmPool** pool, const std::string& text)
{
    char* s = static_cast<char*>(ibisPoolNew(pool, text.size() + 1));
    if (s)
        std::memcpy(s, text.c_str(), text.size() + 1);
    return s;
}

// Case is ignored, so "I/O" gives 3. Unknown or empty text gives 0, which no listed type uses.
int ibisModelTypeCode(const std::string& text)
{
    for (int i = 0; i < int(sizeof kModelTypes / sizeof kModelTypes[0]); ++i)
        if (sameText(text, kModelTypes[i]))
            return i + 1;
    return 0;
}

// A present total is returned as it stands and the parts are ignored. Otherwise the parts are
// added corner by corner, a missing min or max counting as that part's typ. For example, a pullup
// part with typ 2, min 1 and no max plus a pulldown part with typ 3 alone give typ 5, min 1 + 3 =
// 4 and max 2 + 3 = 5.
TIbsTriple ibisDieCapacitance(const TIbsModel& m)
{
    if (m.cComp.present)
        return m.cComp;
    TIbsTriple sum;
    for (const TIbsTriple* part : {&m.cCompPullup, &m.cCompPulldown, &m.cCompPowerClamp, &m.cCompGndClamp}) {
        // A part without typ has nothing to stand in for its missing corners, so it is left out of
        // the sum entirely.
        if (!part->present || !part->typ.given)
            continue;
        sum.present = true;
        // Without these flags ibisConvertTriple would treat the sums as missing and replace them.
        sum.typ.given = sum.min.given = sum.max.given = true;
        const ibisTriple c = tripleOf(*part, part->typ.value);
        sum.typ.value += c.typ;
        sum.min.value += c.min;
        sum.max.value += c.max;
    }
    return sum;
}

// Input without values still yields a triple, filled with NOT_GIVEN, so null means only that the
// pool failed.
ibisTriple* ibisConvertTriple(const TIbsTriple& t, cmPool** pool)
{
    auto* out = ibisPoolNew<ibisTriple>(pool);
    if (!out)
        return nullptr;
    *out = tripleOf(t, valueOf(t.typ));
    return out;
}

int ibisConvertRamp(const TIbsTriple& dv, const TIbsTriple& dt, ibisTriple** dvOut,
                    ibisTriple** dtOut, cmPool** pool)
{
    *dvOut = ibisPoolNew<ibisTriple>(pool);
    *dtOut = ibisPoolNew<ibisTriple>(pool);
    if (!*dvOut || !*dtOut)
        return 1;
    // A slope needs both its voltage and its time, so typ counts only when both have it. If dt
    // lacks typ, the typ of dv becomes NOT_GIVEN too, as do its missing corners, while a given min
    // or max is kept.
    const bool typ = dv.typ.given && dt.typ.given;
    const double dvTyp = typ ? dv.typ.value : NOT_GIVEN, dtTyp = typ ? dt.typ.value : NOT_GIVEN;
    **dvOut = tripleOf(dv, dvTyp);
    **dtOut = tripleOf(dt, dtTyp);
    return 0;
}

// Builds a matrix of one row per point with the columns x, typ, min, max. Unlike in the triples, a
// missing min or max stays NOT_GIVEN here and does not take the typ value. No rows give count 0
// and a null matrix, which counts as success.
int ibisConvertRows(const std::vector<TIbsRow>& rows, int* count, double*** out, cmPool** pool)
{
    *count = int(rows.size());
    *out = nullptr;
    if (rows.empty())
        return 0;
    if (matPoolAlloc(int(rows.size()), 4, pool, out) != 0 || !*out)
        return 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        (*out)[i][0] = rows[i].x;
        (*out)[i][1] = valueOf(rows[i].typ);
        (*out)[i][2] = valueOf(rows[i].min);
        (*out)[i][3] = valueOf(rows[i].max);
    }
    return 0;
}

int ibisConvertIvTable(const TIbsTable& pullup, const TIbsTable& pulldown,
                       const TIbsTable& powerClamp, const TIbsTable& gndClamp, ibisIvSet** out,
                       cmPool** pool)
{
    *out = nullptr;
    // No table at all is a success with a null set. One present table is enough to create the set,
    // and the others then have count 0 and null rows.
    if (!pullup.present && !pulldown.present && !powerClamp.present && !gndClamp.present)
        return 0;
    ibisIvSet* iv = ibisPoolNew<ibisIvSet>(pool);
    if (!iv)
        return 1;
    // The results are 0 or 1 and are combined with a bitwise or, so the four tables are all
    // attempted even after one fails. The set is handed out in either case, and the return value
    // tells whether it is complete.
    int rc = ibisConvertRows(pullup.rows, &iv->nPullup, &iv->pullup, pool);
    rc |= ibisConvertRows(pulldown.rows, &iv->nPulldown, &iv->pulldown, pool);
    rc |= ibisConvertRows(powerClamp.rows, &iv->nPowerClamp, &iv->powerClamp, pool);
    rc |= ibisConvertRows(gndClamp.rows, &iv->nGndClamp, &iv->gndClamp, pool);
    *out = iv;
    return rc;
}

int ibisConvertWaveforms(const std::vector<TIbsWaveform>& list, ibisWaveform** out, cmPool** pool)
{
    // The waveforms keep the order of the input. A row table that cannot be allocated ends the
    // list and fails the conversion.
    return poolList(list, out, false, pool, [pool](const TIbsWaveform& w, ibisWaveform* c) {
        c->V_fixture = valueOf(w.vFixture);
        c->V_fixture_min = valueOf(w.vFixtureMin);
        c->V_fixture_max = valueOf(w.vFixtureMax);
        c->R_fixture = valueOf(w.rFixture);
        c->L_fixture = valueOf(w.lFixture);
        c->C_fixture = valueOf(w.cFixture);
        c->R_dut = valueOf(w.rDut);
        c->L_dut = valueOf(w.lDut);
        c->C_dut = valueOf(w.cDut);
        return ibisConvertRows(w.rows, &c->count, &c->rows, pool);
    });
}

// A pulse table as a one-element waveform list (no fixture).
int ibisConvertPulse(const TIbsTable& table, ibisWaveform** out, cmPool** pool)
{
    *out = nullptr;
    // An absent table gives a null list and success, whereas a present table without rows still
    // gives one element with count 0.
    if (!table.present)
        return 0;
    TIbsWaveform w;
    w.rows = table.rows;
    return ibisConvertWaveforms({w}, out, pool);
}

// The state is stored in *out only after its parts have converted, so a failure leaves the slot
// null, as does a state that is not present.
int ibisConvertSwitchState(const TIbsSeriesState& s, ibisSwitchState** out, cmPool** pool)
{
    *out = nullptr;
    if (!s.present)
        return 0;
    ibisSwitchState* c = ibisPoolNew<ibisSwitchState>(pool);
    if (!c)
        return 1;
    // These exist even for elements that were not given, holding NOT_GIVEN, so a reader of a
    // finished state need not test the pointers.
    c->R_series = ibisConvertTriple(s.rSeries, pool);
    c->L_series = ibisConvertTriple(s.lSeries, pool);
    c->C_series = ibisConvertTriple(s.cSeries, pool);
    c->Rl_series = ibisConvertTriple(s.rlSeries, pool);
    c->Lc_series = ibisConvertTriple(s.lcSeries, pool);
    c->Rc_series = ibisConvertTriple(s.rcSeries, pool);
    if (!c->R_series || !c->L_series || !c->C_series || !c->Rl_series || !c->Lc_series ||
        !c->Rc_series)
        return 1;
    if (ibisConvertRows(s.seriesCurrent.rows, &c->count, &c->current, pool) != 0 ||
        poolList(s.mosfets, &c->mosfets, false, pool, [pool](const TIbsSeriesMosfet& m, ibisMosfet* e) {
            e->Vds = valueOf(m.vds);
            return ibisConvertRows(m.rows, &e->count, &e->rows, pool);
        }) != 0)
        return 1;
    *out = c;
    return 0;
}

int ibisConvertTypGaps(const std::vector<TIbsTypGap>& gaps, ibisTypGap** out, cmPool** pool)
{
    // The index is what the record stores in table, from 0 for "pullup" to 7 for "gnd pulse
    // table". Keys must match exactly, case included.
    static const char* const kTables[] = {"pullup",          "pulldown",         "power clamp",
                                          "gnd clamp",       "rising waveform",  "falling waveform",
                                          "power pulse table", "gnd pulse table"};
    // Keys outside the list are dropped here. The pointers refer to elements of gaps, which
    // outlives this vector, and the outer loop over gaps preserves their order.
    std::vector<std::pair<int, const TIbsTypGap*>> read;  // of the tables the device reads
    for (const TIbsTypGap& g : gaps)
        for (int i = 0; i < int(sizeof kTables / sizeof kTables[0]); ++i)
            if (g.key == kTables[i])
                read.push_back({i, &g});
    return poolList(read, out, false, pool, [pool](const std::pair<int, const TIbsTypGap*>& g, ibisTypGap* c) {
        c->table = g.first;
        c->line = g.second->line;
        return (c->text = ibisPoolString(pool, g.second->text)) ? 0 : 1;
    });
}

namespace {

// [Ramp], the four I-V tables, the waveforms and the rows without typ, which models and
// submodels share.
int convertBufferParts(const TIbsBuffer& p, ibisBufferParts* r, cmPool** pool)
{
    // The chain stops at the first step that fails, leaving the later fields untouched, and its
    // truth value becomes the 1 or 0 returned.
    return ibisConvertTypGaps(p.typGaps, &r->typGaps, pool) ||
           ibisConvertRamp(p.ramp.dvRise, p.ramp.dtRise, &r->rampRiseDv, &r->rampRiseDt, pool) ||
           ibisConvertRamp(p.ramp.dvFall, p.ramp.dtFall, &r->rampFallDv, &r->rampFallDt, pool) ||
           ibisConvertIvTable(p.pullup, p.pulldown, p.powerClamp, p.gndClamp, &r->iv, pool) ||
           ibisConvertWaveforms(p.rising, &r->rising, pool) ||
           ibisConvertWaveforms(p.falling, &r->falling, pool);
}

} // namespace

// Fills the record in place and appends the upper-case names of the scheduled models and added
// submodels to the caller's two vectors, without clearing them. On failure it returns 1 with the
// record partly filled and possibly some names already appended.
int ibisConvertModel(const TIbsModel& m, ibisModelRecord* r, cmPool** pool,
                     std::vector<std::string>& scheduled, std::vector<std::string>& submodels)
{
    // Set before the steps that can fail, so it is 1 even when the conversion returns 1.
    r->converted = 1;
    r->modelTypeText = ibisPoolString(pool, m.modelType);
    r->modelType = ibisModelTypeCode(m.modelType);
    // Text other than the two known words, empty text included, gives 0; the same holds for
    // enable.
    r->polarity = sameText(m.polarity, "non-inverting") ? 1 : sameText(m.polarity, "inverting") ? 2 : 0;
    r->enable = sameText(m.enable, "active-high") ? 1 : sameText(m.enable, "active-low") ? 2 : 0;
    r->Vinl = valueOf(m.vinl);
    r->Vinh = valueOf(m.vinh);
    r->Vmeas = valueOf(m.vmeas);
    r->Cref = valueOf(m.cref);
    r->Rref = valueOf(m.rref);
    r->Vref = valueOf(m.vref);
    // Needs a local of its own because the table below stores its address until the loop has run.
    const TIbsTriple cComp = ibisDieCapacitance(m);
    // Pairs each record slot with its source so that one loop converts and checks them all; a new
    // triple field needs just one more pair.
    struct {
        ibisTriple** dst;
        const TIbsTriple* src;
    } triples[] = {
        {&r->C_comp, &cComp}, {&r->temperatureRange, &m.temperatureRange},
        {&r->voltageRange, &m.voltageRange}, {&r->pullupReference, &m.pullupReference},
        {&r->pulldownReference, &m.pulldownReference},
        {&r->powerClampReference, &m.powerClampReference},
        {&r->gndClampReference, &m.gndClampReference}, {&r->Rgnd, &m.rgnd},
        {&r->Rpower, &m.rpower}, {&r->Rac, &m.rac}, {&r->Cac, &m.cac}, {&r->TTgnd, &m.ttgnd},
        {&r->TTpower, &m.ttpower}};
    for (auto& t : triples)
        if (!(*t.dst = ibisConvertTriple(*t.src, pool)))
            return 1;
    // Without a specification the array is not allocated here and modelSpec is left as it was.
    if (m.hasModelSpec) {
        r->modelSpec = static_cast<ibisTriple**>(ibisPoolNew(pool, sizeof(ibisTriple*) * SPEC_COUNT));
        if (!r->modelSpec)
            return 1;
        for (int i = 0; i < SPEC_COUNT; ++i) {
            // A name without an entry converts an empty triple, so once the loop completes, each
            // slot of the array points to a triple.
            const TIbsTriple* given = m.ModelSpec(kSpecNames[i]);
            if (!(r->modelSpec[i] = ibisConvertTriple(given ? *given : TIbsTriple(), pool)))
                return 1;
        }
    }
    // The record's list is newest first while the vector grows in file order: rows A, B leave the
    // list B, A and the vector A, B. If this list fails, the submodel list after it is not built.
    const int rc = poolList(m.driverSchedule, &r->schedule, true, pool, [&](const TIbsScheduleRow& row, ibisScheduleEntry* e) {
        scheduled.push_back(ibisUpper(row.model));
        e->riseOnDelay = valueOf(row.riseOnDelay);
        e->riseOffDelay = valueOf(row.riseOffDelay);
        e->fallOnDelay = valueOf(row.fallOnDelay);
        e->fallOffDelay = valueOf(row.fallOffDelay);
        // The record takes the upper-case name just appended, so it matches the entry in
        // scheduled.
        return (e->model = ibisPoolString(pool, scheduled.back())) ? 0 : 1;
    }) || poolList(m.addSubmodels, &r->submodels, true, pool, [&](const TIbsAddSubmodelRow& row, ibisAddSubmodelEntry* e) {
        // The vector gets the upper-case name, but the record entry below keeps the spelling of
        // the file.
        submodels.push_back(ibisUpper(row.submodel));
        // Text other than these two modes, empty text included, selects IBIS_ALL.
        e->mode = sameText(row.mode, "driving")       ? IBIS_DRIVING
                  : sameText(row.mode, "non-driving") ? IBIS_NON_DRIVING
                                                      : IBIS_ALL;
        return (e->name = ibisPoolString(pool, row.submodel)) ? 0 : 1;
    });
    r->rampLoad = valueOf(m.ramp.rLoad);
    if (rc || convertBufferParts(m, r, pool) || ibisConvertSwitchState(m.on, &r->on, pool) ||
        ibisConvertSwitchState(m.off, &r->off, pool))
        return 1;
    return 0;
}

int ibisConvertSubmodel(const TIbsSubmodel& s, ibisSubmodelRecord* r, cmPool** pool)
{
    r->converted = 1;
    // An unrecognised type is stored as 0 and does not fail the conversion.
    r->submodelType = sameText(s.submodelType, "dynamic_clamp") ? IBIS_DYNAMIC_CLAMP
                      : sameText(s.submodelType, "bus_hold")    ? IBIS_BUS_HOLD
                                                                : 0;
    // Trigger voltages or delays that were not given still get a triple holding NOT_GIVEN, so a
    // null here means the pool failed.
    if (!(r->V_trigger_r = ibisConvertTriple(s.vTriggerRise, pool)) ||
        !(r->V_trigger_f = ibisConvertTriple(s.vTriggerFall, pool)) ||
        !(r->Off_delay = ibisConvertTriple(s.offDelay, pool)))
        return 1;
    // Submodels share the ramp, table and waveform conversion with models. The pulse tables are
    // added as waveform lists, each null when its table is absent.
    if (convertBufferParts(s, r, pool) || ibisConvertPulse(s.powerPulse, &r->powerPulse, pool) ||
        ibisConvertPulse(s.gndPulse, &r->gndPulse, pool))
        return 1;
    return 0;
}

} // namespace ORV

// The parse of one IBIS file as the checker kit leaves it: the [Model] and [Submodel] records
// with the keyword values the buffer device reads. Values the file leaves out or gives as "NA"
// are not given.
#pragma once

#include <string>
#include <vector>

namespace ORV {

struct TIbsValue {
    bool given = false;
    double value = 0.0;
};

// A typ/min/max quantity; present when its keyword or subparameter appears.
struct TIbsTriple {
    bool present = false;
    TIbsValue typ, min, max;
};

// A table row: the first column (voltage or time) and the typ, min and max columns. A row whose
// typ entry is NA is kept with typ not given.
struct TIbsRow {
    double x = 0.0;
    TIbsValue typ, min, max;
};

// A row of a [Model]'s or [Submodel]'s table whose typ entry is NA: the typ corner has no point
// there. key is the table's keyword in normal form ("gnd clamp", "rising waveform", ...).
struct TIbsTypGap {
    std::string key;
    unsigned long line = 0;
    std::string text;  // the check's message
};

struct TIbsTable {
    bool present = false;
    unsigned long line = 0;  // of its keyword
    std::vector<TIbsRow> rows;
};

// [Rising Waveform] or [Falling Waveform] with its test fixture.
struct TIbsWaveform {
    unsigned long line = 0;
    TIbsValue vFixture, vFixtureMin, vFixtureMax, rFixture, lFixture, cFixture, rDut, lDut, cDut;
    std::vector<TIbsRow> rows;
};

// [Ramp]: dV/dt_r and dV/dt_f as numerator (dV) and denominator (dt) triples, and R_load.
struct TIbsRamp {
    bool present = false;
    TIbsTriple dvRise, dtRise, dvFall, dtFall;
    TIbsValue rLoad;
};

struct TIbsSeriesMosfet {
    TIbsValue vds;
    std::vector<TIbsRow> rows;
};

// The series elements of a series model, or of its [On] or [Off] state.
struct TIbsSeriesState {
    bool present = false;
    TIbsTriple rSeries, lSeries, cSeries, rlSeries, lcSeries, rcSeries;
    TIbsTable seriesCurrent;
    std::vector<TIbsSeriesMosfet> mosfets;
};

struct TIbsScheduleRow {
    std::string model;
    TIbsValue riseOnDelay, riseOffDelay, fallOnDelay, fallOffDelay;
};

struct TIbsAddSubmodelRow {
    unsigned long line = 0;
    std::string submodel;
    std::string mode;  // Driving, Non-Driving or All, as written
};

struct TIbsNamedTriple {
    std::string name;
    TIbsTriple value;
};

// What a [Model] and a [Submodel] both give: [Ramp], the four I-V tables, the waveforms and
// their rows without typ.
struct TIbsBuffer {
    TIbsRamp ramp;
    TIbsTable pullup, pulldown, powerClamp, gndClamp;
    std::vector<TIbsWaveform> rising, falling;
    std::vector<TIbsTypGap> typGaps;  // file order
};

struct TIbsModel : TIbsBuffer {
    std::string name;
    unsigned long line = 0;
    std::string modelType;  // as written; empty when not given
    std::string polarity;
    std::string enable;
    TIbsValue vinl, vinh, vmeas, vref, rref, cref;
    TIbsTriple cComp;
    // The IBIS 5.0 split of C_comp by the rail each part connects to.
    TIbsTriple cCompPullup, cCompPulldown, cCompPowerClamp, cCompGndClamp;
    TIbsTriple temperatureRange, voltageRange;
    unsigned long voltageRangeLine = 0;
    TIbsTriple pullupReference, pulldownReference, powerClampReference, gndClampReference;
    TIbsTriple rgnd, rpower, rac, cac, ttgnd, ttpower;
    bool hasModelSpec = false;
    std::vector<TIbsNamedTriple> modelSpec;  // file order
    std::vector<TIbsScheduleRow> driverSchedule;
    std::vector<TIbsAddSubmodelRow> addSubmodels;
    TIbsSeriesState series, on, off;

    // The [Model Spec] entry of that name (case ignored), or null.
    const TIbsTriple* ModelSpec(const std::string& name) const;
};

struct TIbsSubmodel : TIbsBuffer {
    std::string name;
    unsigned long line = 0;
    std::string submodelType;  // as written
    bool hasSubmodelSpec = false;
    TIbsTriple vTriggerRise, vTriggerFall, offDelay;
    TIbsTable powerPulse, gndPulse;
};

// A model name that a row gives: a [Pin] row's model column, a [Model Selector] row's model.
struct TIbsModelRef {
    unsigned long line = 0;
    std::string model;
};

struct TIbsSelector {
    std::string name;
    unsigned long line = 0;
    std::vector<TIbsModelRef> entries;  // the models offered
};

struct TIbsComponent {
    std::string name;
    unsigned long line = 0;
    bool hasManufacturer = false, hasPackage = false, hasPin = false;
};

struct TIbsFile {
    std::string path;
    std::string version;  // text after [IBIS Ver]
    std::vector<std::string> components;
    std::vector<TIbsComponent> componentRecords;  // file order, with the keywords each has
    std::vector<TIbsModelRef> pinModels;            // every [Pin] row's model name
    std::vector<TIbsSelector> modelSelectors;       // file order
    std::vector<TIbsModel> models;        // file order
    std::vector<TIbsSubmodel> submodels;  // file order
};

} // namespace ORV

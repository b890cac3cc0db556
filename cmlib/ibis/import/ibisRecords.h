// The IBIS quantities the buffer device needs, copied out of the checker kit's parse into records
// of the library pool. A value the file does not give is NOT_GIVEN.
#pragma once

#include "cmlib/interp/solverWorkspace.h"

namespace ORV {

struct ibisSubmodelRecord;

// typ, min, max; min and max take typ when the file does not give them.
struct ibisTriple {
    double typ, min, max;
};

// Rows of four doubles: voltage (or time), typ, min, max.
struct ibisIvSet {
    int nPullup, nPulldown, nPowerClamp, nGndClamp;
    double** pullup;
    double** pulldown;
    double** powerClamp;
    double** gndClamp;
};

struct ibisWaveform {
    int count;
    double V_fixture, V_fixture_min, V_fixture_max, R_fixture, L_fixture, C_fixture, R_dut, L_dut,
        C_dut;
    double** rows;  // time, typ, min, max
    ibisWaveform* next;
};

struct ibisMosfet {
    int count;
    double Vds;
    double** rows;
    ibisMosfet* next;
};

// [On] or [Off] of a Series_switch model.
struct ibisSwitchState {
    int count;  // Series_Current rows
    ibisTriple *R_series, *L_series, *C_series, *Rl_series, *Lc_series, *Rc_series;
    double** current;
    ibisMosfet* mosfets;
};

struct ibisScheduleEntry {
    char* model;  // upper-cased
    double riseOnDelay, riseOffDelay, fallOnDelay, fallOffDelay;
    ibisScheduleEntry* next;
};

// Tables of a model or submodel that the device reads.
enum {
    IBIS_TABLE_PULLUP, IBIS_TABLE_PULLDOWN, IBIS_TABLE_POWER_CLAMP, IBIS_TABLE_GND_CLAMP,
    IBIS_TABLE_RISING, IBIS_TABLE_FALLING, IBIS_TABLE_POWER_PULSE, IBIS_TABLE_GND_PULSE
};

// A row of one of those tables whose typ entry is NA: the typ corner skips it.
struct ibisTypGap {
    int table;
    unsigned long line;
    char* text;  // the check's message
    ibisTypGap* next;
};

enum { IBIS_DRIVING = 1, IBIS_NON_DRIVING = 2, IBIS_ALL = 3 };

struct ibisAddSubmodelEntry {
    char* name;  // as written
    int mode;
    ibisSubmodelRecord* submodel;  // null when not found
    ibisAddSubmodelEntry* next;
};

// Model type codes.
enum {
    IBIS_INPUT = 1, IBIS_OUTPUT, IBIS_IO, IBIS_3STATE, IBIS_OPEN_DRAIN, IBIS_IO_OPEN_DRAIN,
    IBIS_OPEN_SINK, IBIS_IO_OPEN_SINK, IBIS_OPEN_SOURCE, IBIS_IO_OPEN_SOURCE, IBIS_INPUT_ECL,
    IBIS_OUTPUT_ECL, IBIS_IO_ECL, IBIS_3STATE_ECL, IBIS_SERIES, IBIS_SERIES_SWITCH, IBIS_TERMINATOR
};

enum {
    SPEC_VINL, SPEC_VINH, SPEC_VINL_PLUS, SPEC_VINL_MINUS, SPEC_VINH_PLUS, SPEC_VINH_MINUS,
    SPEC_S_OVERSHOOT_HIGH, SPEC_S_OVERSHOOT_LOW, SPEC_D_OVERSHOOT_HIGH, SPEC_D_OVERSHOOT_LOW,
    SPEC_D_OVERSHOOT_TIME, SPEC_PULSE_HIGH, SPEC_PULSE_LOW, SPEC_PULSE_TIME, SPEC_VMEAS,
    SPEC_COUNT
};

// What a model and a submodel both give, and a submodel's buffer takes from its submodel: the
// ramp, the I-V tables, the waveforms and the rows without typ.
struct ibisBufferParts {
    ibisTriple *rampRiseDv, *rampRiseDt, *rampFallDv, *rampFallDt;
    ibisIvSet* iv;
    ibisWaveform *rising, *falling;
    ibisTypGap* typGaps;  // file order
};

struct ibisModelRecord : ibisBufferParts {
    char* modelName;
    char* fileName;
    double rampLoad;
    ibisTriple *Rac, *Cac, *Rpower, *Rgnd;
    ibisTriple *temperatureRange, *voltageRange;
    ibisTriple* C_comp;
    ibisTriple *pullupReference, *pulldownReference, *powerClampReference, *gndClampReference;
    ibisTriple *TTpower, *TTgnd;
    int modelType;  // 0 until converted (and for types without a code)
    ibisTriple** modelSpec;  // SPEC_COUNT entries, only when [Model Spec] is given
    ibisSwitchState *on, *off;
    double Vinl, Vinh, Vmeas, Vref, Rref, Cref;
    int enable;    // 0 not given, 1 Active-High, 2 Active-Low
    int polarity;  // 0 not given, 1 Non-Inverting, 2 Inverting
    ibisAddSubmodelEntry* submodels;  // newest first
    ibisScheduleEntry* schedule;      // newest first
    int converted;                    // 1 once copied (also for types without a code)
    char* modelTypeText;              // Model_type as written
    char* selector;  // the [Model Selector] asked for, whose first model this is; else null
};

enum { IBIS_DYNAMIC_CLAMP = 1, IBIS_BUS_HOLD = 2 };

struct ibisSubmodelRecord : ibisBufferParts {
    char* name;
    ibisTriple *V_trigger_r, *V_trigger_f, *Off_delay;
    int submodelType;  // 1 Dynamic_clamp, 2 Bus_hold, 0 any other
    ibisWaveform *powerPulse, *gndPulse;
    int converted;
};

} // namespace ORV

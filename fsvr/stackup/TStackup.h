// Stack-up description objects: a ".fsv" configuration file lists dielectric, signal and plane
// layers from the top of the board down, and the traces (single-ended or pairs) on the signal
// layers. Loading places every trace horizontally; WriteSolverInput turns the stack-up into the
// lines of a solver input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/TCfgObject.h"
#include "fsvr/core/FSvrBounds.h"

namespace ORV {

// The outline of one trace conductor, in the stack-up's length unit (horizontal positions): the
// wide face from left to right, then the narrow face from right to left.
struct TraceOutline {
    double wideLeft;
    double wideRight;    // wideLeft + WIDTH
    double narrowRight;  // wideRight - EDW
    double narrowLeft;   // wideLeft + EDW
};

// One single-ended trace or one differential pair of a signal layer.
class TTrace : public TCfgObject {
public:
    enum Key { ID, WIDTH, SPACING, SD, EDW, VICTIM, PTPS, KEY_COUNT };
    enum Kind { SINGLE_ENDED = 0, PAIR = 1 };

    explicit TTrace(int kind);
    bool Validate() override { return true; }

    // Places the first conductor's wide face at x; returns where the next trace starts (the last
    // conductor's right end plus PTPS when the next trace is a pair and PTPS > 0, else SPACING).
    // Values that do not read as numbers count as 0 (CheckValues refuses them).
    double Place(double x);

    int Kind() const { return mKind; }
    bool IsKind(int kind) const { return mKind == kind; }
    int ConductorCount() const { return mKind == PAIR ? 2 : 1; }
    bool NextIsPair() const { return mNextIsPair; }
    void SetNextIsPair(bool value) { mNextIsPair = value; }
    const std::vector<TraceOutline>& Outlines() const { return mOutlines; }
    // The file's entry ("TRACE_3") and its line (0: not from a file).
    const std::string& Entry() const { return mEntry; }
    long Line() const { return mLine; }
    void SetEntry(const std::string& entry, long line)
    {
        mEntry = entry;
        mLine = line;
    }

private:
    int mKind;
    bool mNextIsPair = false;
    std::string mEntry;
    long mLine = 0;
    std::vector<TraceOutline> mOutlines;
};

// One layer of the stack-up.
class TLayer : public TCfgObject {
public:
    enum Key { ID, HEIGHT, CONDUCTIVITY, PERMITTIVITY, LOSSTANGENT, COLOR, LAYNAME, OFFSET, KEY_COUNT };
    enum Kind { DIELECTRIC = 0, SIGNAL = 1, PLANE = 2 };

    explicit TLayer(int kind);
    bool Validate() override { return true; }

    // Appends the trace with its ID set to its position in the layer.
    void AddTrace(std::unique_ptr<TTrace> trace);
    // Sets the next-is-pair flags and places the traces from OFFSET on (OFFSET must read as a
    // number: its text is thrown otherwise).
    void PlaceTraces();
    // Conductors of the layer's traces (a pair counts 2).
    int ConductorCount() const;

    int Kind() const { return mKind; }
    bool IsKind(int kind) const { return mKind == kind; }
    const std::vector<std::unique_ptr<TTrace>>& Traces() const { return mTraces; }
    // The file's entry ("LAYER_1") and its line (0: not from a file).
    const std::string& Entry() const { return mEntry; }
    long Line() const { return mLine; }
    void SetEntry(const std::string& entry, long line)
    {
        mEntry = entry;
        mLine = line;
    }

private:
    int mKind;
    std::vector<std::unique_ptr<TTrace>> mTraces;
    std::string mEntry;
    long mLine = 0;
};

// A whole stack-up with its analysis settings.
class TStackup : public TCfgObject {
public:
    enum Key { LAYER, TRACE, UNIT, MODEL, PRESET, FRFREQ, TOFREQ, NUMPTS, KEY_COUNT };

    // The empty stack-up named "STKUP"; with the path of an existing file it loads it (whether
    // the load succeeded is Error()) and takes the file's base name without extension.
    explicit TStackup(const std::string& path = std::string());
    // The stack-up of the text read from the file at path (LoadText), named by the file's base
    // name without extension.
    TStackup(const std::string& path, const std::string& text);

    // Reads the file and loads its text (LoadText); false when the file does not read.
    bool Load(const std::string& path) override;
    // Parses the text of the file at path once and builds the layers and traces, placed. False
    // when NUM_LAYER is not a count up to FSVR_MAX_LAYERS or NUM_TRACE one up to
    // FSVR_MAX_CONDUCTORS (checked before the lists are made), an entry is missing or has too few
    // fields, a trace names no layer or the traces make more than FSVR_MAX_CONDUCTORS conductors
    // (no layers are kept; Error() says why, ErrorLine() where), or a signal layer's OFFSET does
    // not read as a finite number.
    bool LoadText(const std::string& path, const std::string& text);
    // A count setting: an integer from least to bound (the number module's grammar). False with
    // the cause ('KEY "value" is not an integer from least to bound') otherwise.
    static bool ReadCount(const std::string& key, const std::string& value, int least, int bound,
                          int& count, std::string& cause);

    // Fills the frequency defaults "1E6", "50E9" and "47" where the values are empty.
    bool Validate() override;

    // Replaces lines with the lines of the solver input made from the stack-up; false (lines
    // unchanged, Error() says why and ErrorLine() where) for a stack-up without layers, with
    // planes other than the first and/or the last layer, with a value a board's cross-section does
    // not hold (CheckValues), with trace conductors that meet each other or a plane
    // (CheckContacts) or with frequencies out of their bounds (FRFREQ above 0, TOFREQ not below it
    // and at most FSVR_MAX_FREQUENCY, NUMPTS a count from 1 to FSVR_MAX_POINTS).
    bool WriteSolverInput(std::vector<std::string>& lines);

    // The cross-section part of the solver input: the NAME line, the STACK and the CONDUCTORS
    // sections (lines end with a line feed). False (text empty, Error() set) as WriteSolverInput.
    bool CrossSectionText(std::string& text);

    // Whether every value the solver input takes from the entries is a number a board's
    // cross-section holds: every layer's HEIGHT above 0; a signal or plane layer's CONDUCTIVITY,
    // a dielectric or signal layer's PERMITTIVITY and LOSSTANGENT within their bounds
    // (FSvrBounds.h); a signal layer's OFFSET a number; a trace's WIDTH above 0, EDW at most half
    // of it, SPACING (and a pair's SD) numbers; and every coordinate within FSVR_MAX_EXTENT_RATIO
    // times the smallest feature of the origin. False with Error() naming the entry, its field and
    // the value as written, and ErrorLine() its line.
    bool CheckValues();

    // Whether every dielectric and signal layer's LOSSTANGENT lies below the largest for which the
    // wideband dielectric model of the table's sweep (the solver input's GCTLMODELA 1, at its
    // REFFREQ) keeps C above 0 up to the table's last frequency (TOFREQ raised to 1 GHz;
    // fsvrDielectricTandLimit). False with Error() naming the layer's entry and TOFREQ, and
    // ErrorLine() the layer's line. For a stack-up whose solver input was written.
    bool CheckDispersion();

    void AddLayer(std::unique_ptr<TLayer> layer);
    void PlaceTraces();
    // The sum of the layers' HEIGHT values (a value that does not read is thrown as its text).
    double GetHeight() const;
    int ConductorCount() const;

    const std::string& Name() const { return mName; }
    const std::string& Error() const { return mError; }
    // The file's line that Error() is about, or 0.
    long ErrorLine() const { return mErrorLine; }
    int LayerCount() const { return static_cast<int>(mLayers.size()); }
    TLayer* Layer(int i) const { return mLayers.at(static_cast<std::size_t>(i)).get(); }

    // The solver-input template: 36 lines, each ending with a carriage return and a line feed.
    static const char* Template();

private:
    bool Refuse(const std::string& why, long line);
    // Every trace conductor apart from every other and from the planes (fsvrContactFault), given
    // the layers' lower faces z and heights h; false with Error() naming the later trace.
    bool CheckContacts(const std::vector<double>& z, const std::vector<double>& h);
    // Every signal layer's OFFSET reads as a finite number (the traces are placed from it).
    bool CheckOffsets();
    bool CheckFrequencies();

    std::string mName = "STKUP";
    std::string mError;
    long mErrorLine = 0;
    TPositionMap mSettingLines;  // the line of each setting of the file (UNIT, FRFREQ, ...)
    std::vector<std::unique_ptr<TLayer>> mLayers;
};

}  // namespace ORV

/*
 * Builds a stack-up from its text form: layers own their traces, and each trace owns the outlines
 * of its conductors. Loading parses the text, checks the counts, loads the settings, makes the
 * layers, hangs each trace on the layer it names, and then places the traces from left to right.
 * The order matters, because traces look up layers by name and placement needs all traces of a
 * layer. A load that fails leaves no layers; mError and mErrorLine hold the reason and the line.
 */
#include "fsvr/stackup/TStackup.h"

#include <map>

#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

// The constructor passes this array with its length as a literal 2, so the two must change
// together.
const int kStackupLists[] = {TStackup::LAYER, TStackup::TRACE};

// A field's number for placing the traces; 0 when it does not read (CheckValues refuses it before
// the placement is used).
double placeNumber(const std::string& text)
{
    double value = 0.0;
    gReadReal(text, value);
    return value;
}

// Each minimum is one more than the highest index LoadText reads: fields[9] for a layer, fields[8]
// for a trace.
constexpr std::size_t kLayerFields = 10;
constexpr std::size_t kTraceFields = 9;

}  // namespace

bool TStackup::ReadCount(const std::string& key, const std::string& value, int least, int bound,
                         int& count, std::string& cause)
{
    // The range test is left to gReadInt; this adds the key in front of its cause, so the message
    // names the setting.
    const TNumberRead read = gReadInt(value, count, least, bound);
    if (!read) cause = key + " " + read.cause;
    return bool(read);
}

// --- TTrace ------------------------------------------------------------------------------------

TTrace::TTrace(int kind) : TCfgObject(KEY_COUNT, 0, nullptr), mKind(kind)
{
    // The names are matched to the enumerators by position, so both must keep the same order.
    const char* const keys[KEY_COUNT] = {"ID", "WIDTH", "SPACING", "SD", "EDW", "VICTIM", "PTPS"};
    for (int i = 0; i < KEY_COUNT; ++i) DefineEntry(i, keys[i], keys[i], "0");
    // One outline per conductor, all zero until Place runs. Place reads the last one, so there
    // must be at least one.
    mOutlines.assign(static_cast<std::size_t>(ConductorCount()), TraceOutline{0.0, 0.0, 0.0, 0.0});
}

// Lays the conductors out from x and returns where the next trace starts. With x 0, WIDTH 5, EDW
// 0.5, SD 4 and two conductors, the first outline is 0, 5, 4.5, 0.5 and the second starts at 5 + 4
// = 9 and ends at 14. SPACING 10 then returns 24.
double TTrace::Place(double x)
{
    const double sd = placeNumber(Value(SD));
    const double edw = placeNumber(Value(EDW));
    const double width = placeNumber(Value(WIDTH));
    const double spacing = placeNumber(Value(SPACING));
    const double ptps = placeNumber(Value(PTPS));
    double left = x;
    for (TraceOutline& o : mOutlines) {
        o = TraceOutline{left, left + width, left + width - edw, left + edw};
        left = o.wideRight + sd;
    }
    const double right = mOutlines.back().wideRight;
    // PTPS replaces SPACING only when the following trace is a pair and PTPS is above zero; the
    // kind of this trace is not asked. SetNextIsPair must therefore have been called before.
    return (mNextIsPair && ptps > 0.0) ? right + ptps : right + spacing;
}

// --- TLayer ------------------------------------------------------------------------------------

TLayer::TLayer(int kind) : TCfgObject(KEY_COUNT, 0, nullptr), mKind(kind)
{
    const char* const keys[KEY_COUNT] = {"ID",    "HEIGHT",  "CONDUCTIVITY", "PERMITTIVITY",
                                         "LOSSTANGENT", "COLOR", "LAYNAME", "OFFSET"};
    // A layer starts with a HEIGHT of "1.0", unlike its other entries, which start with "0".
    for (int i = 0; i < KEY_COUNT; ++i) DefineEntry(i, keys[i], keys[i], i == HEIGHT ? "1.0" : "0");
}

void TLayer::AddTrace(std::unique_ptr<TTrace> trace)
{
    // The ID is the count before insertion, so IDs run from 0 within each layer.
    trace->SetValueAt(TTrace::ID, toText(mTraces.size()));
    mTraces.push_back(std::move(trace));
}

void TLayer::PlaceTraces()
{
    double x = strToDouble(Value(OFFSET));
    // Every trace learns whether a pair follows it before any is placed, because Place picks the
    // gap by that flag. The last trace has no follower and gets false.
    for (std::size_t k = 0; k < mTraces.size(); ++k)
        mTraces[k]->SetNextIsPair(k + 1 < mTraces.size() && mTraces[k + 1]->IsKind(TTrace::PAIR));
    // Each trace starts where the one before it says, beginning at the layer's OFFSET.
    for (const auto& trace : mTraces) x = trace->Place(x);
}

int TLayer::ConductorCount() const
{
    int n = 0;
    for (const auto& trace : mTraces) n += trace->ConductorCount();
    return n;
}

// --- TStackup ----------------------------------------------------------------------------------

TStackup::TStackup(const std::string& path) : TCfgObject(KEY_COUNT, 2, kStackupLists)
{
    DefineEntry(LAYER, "LAYER", "List of layers");
    DefineEntry(TRACE, "TRACE", "List of traces");
    DefineEntry(UNIT, "UNIT", "length unit");
    DefineEntry(MODEL, "MODEL", "model name");
    DefineEntry(PRESET, "PRESET", "preset ltype");
    DefineEntry(FRFREQ, "FRFREQ", "solve from frequency");
    DefineEntry(TOFREQ, "TOFREQ", "solve to frequency");
    DefineEntry(NUMPTS, "NUMPTS", "number of points to solve");
    if (!path.empty() && gFileExists(path)) {
        // The result of Load is not kept here, so a failed load shows in mError and the empty
        // layer list. The name is set either way.
        Load(path);
        mName = gFileBaseName(path, false);
    }
}

// Delegating with an empty path skips the file branch of the other constructor, so the content
// comes from the text alone even if a file exists at path.
TStackup::TStackup(const std::string& path, const std::string& text) : TStackup(std::string())
{
    LoadText(path, text);
    mName = gFileBaseName(path, false);
}

bool TStackup::Validate()
{
    // Only empty settings are filled, so a value given in the text stays.
    if (Value(FRFREQ).empty()) SetValueAt(FRFREQ, "1E6");
    if (Value(TOFREQ).empty()) SetValueAt(TOFREQ, "50E9");
    if (Value(NUMPTS).empty()) SetValueAt(NUMPTS, "47");
    return true;
}

void TStackup::AddLayer(std::unique_ptr<TLayer> layer)
{
    layer->SetValueAt(TLayer::ID, toText(mLayers.size()));
    mLayers.push_back(std::move(layer));
}

bool TStackup::Load(const std::string& path)
{
    std::string text;
    if (!gReadInputText(path, text)) {
        mLayers.clear();
        mError = "the file does not read";
        mErrorLine = 0;
        return false;
    }
    return LoadText(path, text);
}

// Replaces whatever was loaded before. A refusal after LoadSettings removes the layers but not the
// settings already taken over.
bool TStackup::LoadText(const std::string& path, const std::string& text)
{
    mLayers.clear();
    mError.clear();
    mErrorLine = 0;
    // The settings with the line of each key; the counts checked against their bounds before the
    // lists are made.
    TValueMap values;
    TPositionMap positions, lines;
    ParseText(text, values, positions, &lines);
    for (const char* key : {"NUM_LAYER", "NUM_TRACE"}) {
        const auto v = values.find(key);
        int count = 0;
        std::string cause;
        // The fifth character tells the keys apart: "NUM_LAYER" has an L there, "NUM_TRACE" a T. A
        // key that is absent is not checked.
        const int bound = key[4] == 'L' ? FSVR_MAX_LAYERS : FSVR_MAX_CONDUCTORS;
        if (v != values.end() && !ReadCount(key, v->second, 0, bound, count, cause)) {
            mError = cause;
            mErrorLine = lines[key];
            return false;
        }
    }
    mSettingLines = lines;
    // Gives 0 for a key that the text does not hold, which the loops below use as the test for a
    // missing entry.
    const auto lineOf = [&lines](const std::string& key) {
        const auto at = lines.find(key);
        return at == lines.end() ? 0L : long(at->second);
    };
    LoadSettings(values, positions, path);  // Validate fills defaults and accepts every stack-up
    // Returns false in every case, so a caller can report and leave in one statement.
    const auto refuse = [this](const std::string& why, long line) {
        mError = why;
        mErrorLine = line;
        mLayers.clear();
        return false;
    };
    // An entry that the count asks for and the file does not give.
    const auto missing = [&](const std::string& key, const char* count, std::size_t n) {
        return refuse(key + " is missing (" + count + " = " + toText(n) + ")", lineOf(count));
    };
    std::map<std::string, TLayer*> byName;
    std::vector<std::string> fields;
    const TList& layers = *FindList(LAYER);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::string key = "LAYER_" + toText(i);
        if (!lineOf(key)) return missing(key, "NUM_LAYER", layers.size());
        gSplitString(layers[i], fields, ",", true);
        if (fields.size() < kLayerFields) return refuse(key + " has fewer than 10 fields", lineOf(key));
        const std::string& kind = fields[9];
        // The match is exact: a kind other than "MEDIUM" or "SIGNAL" makes a plane.
        auto layer = std::make_unique<TLayer>(kind == "MEDIUM"   ? TLayer::DIELECTRIC
                                              : kind == "SIGNAL" ? TLayer::SIGNAL
                                                                 : TLayer::PLANE);
        layer->SetValueAt(TLayer::LAYNAME, fields[1]);
        layer->SetValueAt(TLayer::HEIGHT, fields[2]);
        layer->SetValueAt(TLayer::CONDUCTIVITY, fields[3]);
        layer->SetValueAt(TLayer::PERMITTIVITY, fields[5]);
        layer->SetValueAt(TLayer::LOSSTANGENT, fields[6]);
        layer->SetValueAt(TLayer::OFFSET, fields[7]);
        layer->SetEntry(key, lineOf(key));
        // The pointer is taken before the layer is moved into the list; it stays valid because
        // only ownership moves. With two layers of the same name emplace keeps the first, which
        // then receives the traces.
        byName.emplace(fields[1], layer.get());
        AddLayer(std::move(layer));
    }
    const TList& traces = *FindList(TRACE);
    int conductors = 0;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const std::string key = "TRACE_" + toText(i);
        if (!lineOf(key)) return missing(key, "NUM_TRACE", traces.size());
        gSplitString(traces[i], fields, ",", true);
        if (fields.size() < kTraceFields) return refuse(key + " has fewer than 9 fields", lineOf(key));
        const auto owner = byName.find(fields[8]);
        if (owner == byName.end())
            return refuse(key + " names no layer of the stack-up (\"" + fields[8] + "\")", lineOf(key));
        // The sum runs over all layers and is tested before the trace is made. "SE" counts 1 and
        // any other kind 2, so three "SE" traces and two others make 7.
        conductors += fields[1] == "SE" ? 1 : 2;
        if (conductors > FSVR_MAX_CONDUCTORS)
            return refuse("the traces up to " + key + " make " + toText(conductors) + " conductors, more than " +
                              toText(FSVR_MAX_CONDUCTORS),
                          lineOf(key));
        auto trace = std::make_unique<TTrace>(fields[1] == "SE" ? TTrace::SINGLE_ENDED : TTrace::PAIR);
        // The field order differs from the enumerators' order: EDW comes directly after WIDTH, and
        // SD after SPACING.
        trace->SetValueAt(TTrace::WIDTH, fields[2]);
        trace->SetValueAt(TTrace::EDW, fields[3]);
        trace->SetValueAt(TTrace::SPACING, fields[4]);
        trace->SetValueAt(TTrace::SD, fields[5]);
        trace->SetEntry(key, lineOf(key));
        // AddTrace numbers within the layer, so TRACE_3 gets ID 0 when it is the first on its
        // layer.
        owner->second->AddTrace(std::move(trace));
    }
    // Placement starts from the offsets, so it runs only once they are accepted.
    if (!CheckOffsets()) {
        mLayers.clear();
        return false;
    }
    PlaceTraces();
    return true;
}

// Traces on layers of another kind are not placed here, though ConductorCount still includes them.
void TStackup::PlaceTraces()
{
    for (const auto& layer : mLayers)
        if (layer->IsKind(TLayer::SIGNAL)) layer->PlaceTraces();
}

// Adds up layers of every kind, planes included: heights 1.2, 4 and 1.2 give 6.4.
double TStackup::GetHeight() const
{
    double total = 0.0;
    for (const auto& layer : mLayers) total += strToDouble(layer->Value(TLayer::HEIGHT));
    return total;
}

int TStackup::ConductorCount() const
{
    int n = 0;
    for (const auto& layer : mLayers) n += layer->ConductorCount();
    return n;
}

}  // namespace ORV

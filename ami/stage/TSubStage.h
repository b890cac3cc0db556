// A stage of the built-in model's chain: a TLnkStage with a stage name, an owner model and the
// context (timing and modulation) the model hands it at Setup.
//
// Pattern of a stage class (see the existing stages):
//   - prototype constructor without arguments: TSubStage(name, entries, nullptr); reads nothing;
//   - configured constructor (tree, owner): TSubStage(name, entries, owner), then DefineKeys(tree);
//   - Clone(tree, owner) returns new T(tree, owner);
//   - DefineKeys names the entries (DefineEntry, or DefineKeysFrom / DefineKeysKeeping over a
//     key table) and takes each value present in the tree with tree.FindParam(key) (STRING
//     lookup, double quotes removed);
//   - one line in the .cpp registers the class: ORV_REGISTER_STAGE(TMyStage);
// A stage whose settings are a key table derives from the frame TStage<T> (ami/stage/TStage.h),
// which gives these, and registers with its name: ORV_REGISTER_STAGE(TMyStage, "MYSTAGE").
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "ami/stage/FreqRespToImpulse.h"
#include "ami/stage/TLnkStage.h"
#include "ami/stage/TStageContext.h"
#include "foundation/DataTable.h"

namespace ORV {

class TAMIModel;
class TAMIParam;

// Index of the first of count names equal to the upper-cased text, or -1. Names are compared as
// given (pass them upper-cased).
int FindName(const std::string& text, const char* const* names, int count);

// "A, B or C": the count names, for a refusal that lists what a setting takes.
std::string gNameList(const char* const* names, int count);

// What a setting holds: a text the stage reads itself, a number, an integer, one of names, a
// list of numbers (blanks or commas between them), the path of a file the stage reads, the path
// of a file it writes (none when empty).
enum ESettingKind {
    SETTING_TEXT, SETTING_NUMBER, SETTING_INTEGER, SETTING_CHOICE, SETTING_LIST, SETTING_FILE,
    SETTING_OUTPUT
};

// Which ends a number's range holds: both (lo to hi), neither (above lo and below hi), lo only
// (lo to below hi).
enum ESettingBounds { BOUNDS_CLOSED, BOUNDS_OPEN, BOUNDS_BELOW_HI };

// One row of a stage's settings table: its name and description (the configuration entry), and
// for the settings the table describes whole, what it takes. The range checks (CheckedSetting),
// the preset key map (the entries), the README's settings table and the settings fuzz target's
// oracle read the same row.
struct TStageKey {
    const char* name;
    const char* description;
    ESettingKind kind = SETTING_TEXT;
    // A number's, an integer's or a list item's range, and its unit and meaning (shown in a
    // refusal; a file's: why it is needed); a bound a stage takes from other settings or the
    // timing narrows it at Setup.
    double lo = 0.0;
    double hi = 0.0;
    const char* reason = nullptr;
    // The names of a choice, in their index order.
    const char* const* names = nullptr;
    int nameCount = 0;
    // The value of a setting absent or empty; null: the stage needs it (refused when absent).
    const char* fallback = nullptr;
    // The README's "range" and "absent or empty" cells; null for a row the README writes itself.
    const char* range = nullptr;
    const char* absent = nullptr;
    // The most items of a list.
    int maxItems = 0;
    ESettingBounds bounds = BOUNDS_CLOSED;
};

// The README's settings-table row of a key: "| `NAME` | range | absent |" (absent: "refused"
// for a setting needed); empty when the key gives no range text.
std::string gSettingRow(const TStageKey& key);

class TSubStage : public TLnkStage {
public:
    TSubStage(const std::string& stageName, int entryCount, TAMIModel* owner, int listCount = 0,
              const int* listIdx = nullptr);
    ~TSubStage() override;

    // True for a stage whose state must last from one GetWave block to the next.
    virtual bool KeepsState() const = 0;
    // A new configured stage of the same class, owned by the caller (the model).
    virtual TSubStage* Clone(TAMIParam& tree, TAMIModel* owner) = 0;
    // Names the configuration entries and reads their values from the tree.
    virtual bool DefineKeys(TAMIParam& tree) = 0;

    // Takes the context, then sets the stage up (Setup), as the model does; the stage's Setup
    // and Process read the timing and modulation from the context taken last.
    bool SetupWith(const TStageContext& context);
    // A stage a model makes takes the model's context at once.
    void SetContext(const TStageContext& context) { mContext = context; }
    const TStageContext& Context() const { return mContext; }

    // The entry's text read as a number: the whole text (blanks around it aside) must be one
    // finite decimal number (gReadReal). Otherwise throws, as a std::string,
    // "<stage>: <key> is absent" (an empty text), "<stage>: <key> \"<text>\" is not a number"
    // or "... is not a finite number".
    double NumberSetting(int entry) const;
    // The same for an integer setting: a number with no fractional part from lo to hi, else
    // "<stage>: <key> \"<text>\" is not an integer from <lo> to <hi>" ("is not a 32-bit integer"
    // for the whole int range).
    // A bound's reason, when given, follows in parentheses.
    int IntegerSetting(int entry, int lo = INT_MIN, int hi = INT_MAX,
                       const std::string& reason = std::string()) const;
    // The same for a number setting with a range: a finite number from lo to hi, else
    // "<stage>: <key> \"<text>\" is not a number from <lo> to <hi>" and the reason in parentheses.
    double NumberSetting(int entry, double lo, double hi,
                         const std::string& reason = std::string()) const;
    // The same, a setting given empty or not at all giving fallback.
    double OptionalNumber(int entry, double fallback, double lo, double hi,
                          const std::string& reason = std::string()) const;
    // The entry read as its table row describes it: a number or an integer within lo to hi (the
    // row's, or those given), with the row's reason; a choice's index among its names. A setting
    // absent or empty reads as the row's fallback, or is refused when the row has none. Throws
    // the refusals above.
    double CheckedSetting(int entry, const TStageKey& key) const;
    double CheckedSetting(int entry, const TStageKey& key, double lo, double hi,
                          const std::string& reason) const;
    // A file setting's path: one given must name a file that can be read ("<stage>: <key>
    // \"<text>\" names no file that can be read"); one absent or empty is empty when the row
    // has a fallback, else refused ("<stage>: <key> is absent: <the row's reason>").
    std::string FileSetting(int entry, const TStageKey& key) const;
    // True when the entry's text holds no more than blanks.
    bool IsBlank(int entry) const;
    // The index of the entry's text among count names (compared ignoring case); a blank text
    // gives fallback, or, when fallback is negative, throws "<stage>: <key> is absent: <the
    // names>". Any other text throws "<stage>: <key> \"<text>\" is not <the names>".
    int ChoiceSetting(int entry, const char* const* names, int count, int fallback) const;
    // The refusal texts above, for a stage that checks a bound of its own.
    std::string SettingText(int entry) const;
    // Throws "<stage>: <what> of <bits> bits at <n> samples per bit (MDL_BIT_TIME <t> over
    // MDL_SAMP_INT <dt>) would be longer than <MAX_IMPULSE_TAPS> samples" when bits bit times
    // of the context's samples per bit (its ratio) do not fit in an impulse response; checked
    // before one is made.
    void RequireImpulseFits(long long bits, const std::string& what) const;
    // Throws "<stage>: <the context's ratioText>: <why>" when the context's samplesPerBitRatio is
    // below least; checked at Setup by the stages that cannot be right at fewer samples per bit.
    void RequireSamplesPerBit(double least, const std::string& why) const;
    // Reads the comma data table that the setting entry names, at path (as gReadDataTable reads
    // it: the first row's width, no column names). A file of more than MAX_TABLE_BYTES bytes,
    // MAX_TABLE_ROWS lines or MAX_TABLE_CELLS cells is refused first, as a thrown text naming
    // the setting, the file and the bound; a missing or unreadable file logs FATAL 8005 or 8001
    // (which throws) as gReadDataTable does.
    static constexpr int64_t MAX_TABLE_BYTES = int64_t(1) << 26;
    static constexpr std::size_t MAX_TABLE_ROWS = std::size_t(1) << 20;
    static constexpr std::size_t MAX_TABLE_CELLS = std::size_t(1) << 22;
    // With rowLines, also the line (from 1) each row of the table comes from.
    bool ReadTable(int entry, const std::string& path, TTable& table,
                   std::vector<std::size_t>* rowLines = nullptr) const;

    // The settings tables of this stage and of the objects it holds settings in (SettingHolders):
    // a table and its row count each; none for a stage without one.
    struct TSettingsTable {
        const TStageKey* keys;
        int count;
    };
    virtual std::vector<TSettingsTable> SettingsTables() const { return {}; }

    // The objects holding this stage's settings: the stage, and one it owns that takes settings
    // of its own (the DFE's clock recovery). A preset table sets them all.
    virtual std::vector<TSubStage*> SettingHolders() { return {this}; }

    const std::string& StageName() const { return mStageName; }

    // A value reduction for DefineKeysFrom.
    using TValueReduce = std::string (*)(const std::string& text);
    // The last comma-separated item of text, trimmed.
    static std::string LastItem(const std::string& text);

protected:
    // Names entries 0..count-1 after keys[i] and descriptions[i]; each takes reduce(text) of the
    // tree's text for its key (the text as found when reduce is null), or absent when the tree
    // holds no such key.
    void DefineKeysFrom(TAMIParam& tree, const char* const* keys, const char* const* descriptions,
                        int count, TValueReduce reduce, const std::string& absent = std::string());
    // The same over a key table.
    void DefineKeysFrom(TAMIParam& tree, const TStageKey* keys, int count, TValueReduce reduce,
                        const std::string& absent = std::string());
    // Names entries 0..count-1 after the key table; each takes the tree's text for its key as
    // found, or keeps the value it held when the tree holds no such key.
    void DefineKeysKeeping(TAMIParam& tree, const TStageKey* keys, int count);

    // Setup and Process parse the settings again only when they changed: SameSettings is true
    // while the entry values and the context's sample interval, bit time and modulation texts
    // are those recorded by the last KeepSettings.
    bool SameSettings() const;
    void KeepSettings();
    void ForgetSettings();
    // Size and modification time of a file with its path, empty when there is no such file (a
    // stage that reads a file rebuilds when it changes).
    static std::string FileStamp(const std::string& path);

    TAMIModel* mOwner = nullptr;
    std::string mStageName;

private:
    TStageContext mContext;
    void CurrentSettings(std::vector<std::string>& texts) const;

    std::vector<std::string> mParsedSettings;
    bool mHaveParsed = false;
};

// A setting's number: the whole text (blanks around it aside) one finite decimal number, as
// gReadReal reads it (foundation/Number.h); false for any other text.
bool gReadSettingNumber(const std::string& text, double& value);

// The ratio rule of TStageContext::samplesPerBitRatio: the nearest whole number when the ratio
// lies within 1e-5 (relative) of it (the rounding of six-digit texts), else the ratio.
double gSnapRatio(double ratio);
// A ratio of the six-digit timing texts as a count (TStageContext::samplesPerBit): gSnapRatio
// truncated toward zero; 0 when the ratio is not a finite number in the 32-bit range.
int gRatioToCount(double ratio);

}  // namespace ORV

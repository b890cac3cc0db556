/*
 * Turns the SPICE stage's key texts into the values its deck and runs use, and judges those texts
 * before a deck is made. gReadSpiceSettings fills a TSpiceSettings and refuses nothing;
 * gSpiceSettingsFault checks the raw texts together with the paramText made from them and returns
 * the first reason it finds. Both reach the texts by the indexes of TSpiceKeys, so the rows of
 * kKeys must stay in the order of that enum.
 */
#include "cmlib/spice/SpiceSettings.h"

#include "foundation/FileUtil.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TCfgObject.h"
#include "foundation/TLogger.h"

#include <unistd.h>

#include <vector>

namespace ORV {

// Every setting holds no control characters (gSpiceSettingsFault); the history window's bound is
// the sample interval's.
const TStageKey TSpiceKeys::kKeys[TSpiceKeys::KEY_COUNT] = {
    {"SPC_PARM_VAL", "List of user provided spice param and values", SETTING_TEXT, 0.0, 0.0,
     nullptr, nullptr, 0, "", "`name=value` items separated by commas, without blanks, `;` or `$`",
     "none"},
    {"SPC_CKT_FILE", "Path to the spice subckt file", SETTING_FILE, 0.0, 0.0,
     "it names the file of the sub-circuit", nullptr, 0, nullptr,
     "a file that can be read ([the SPICE stage](#the-spice-stage)), no `;`"},
    {"SPC_SUB_NAME", "AMI sub circuit name", SETTING_TEXT, 0.0, 0.0,
     "it names the sub-circuit the stage runs", nullptr, 0, nullptr,
     "one name: the sub-circuit the stage runs"},
    {"SPC_EXE_FILE", "Path to the ngspice/quandor executable", SETTING_FILE, 0.0, 0.0, nullptr,
     nullptr, 0, "",
     "an executable simulator program; a name that is none falls back to the embedded simulator "
     "with a warning",
     "the embedded simulator"},
    {"SPC_HIST_WIN", "Input history simulated again ahead of a block when a run cannot go on (s)",
     SETTING_NUMBER, 0.0, 0.0, nullptr, nullptr, 0, nullptr, "0 to 1048576 samples' time, s",
     "64 bit times"},
};

namespace {

bool hasControl(const std::string& s)
{
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, do not turn
    // negative and count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

bool hasBlank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

std::string upper(std::string s) { return strToUpper(s); }

} // namespace

void gReadSpiceSettings(const TCfgObject& entries, TSpiceSettings& settings)
{
    const std::string& parms = entries.Value(TSpiceKeys::SPC_PARM_VAL);
    // An empty text leaves paramText as the caller passed it, so a second reading must start from
    // a fresh TSpiceSettings. The text "a=1,b=2" becomes " a=1 b=2".
    if (!parms.empty()) {
        std::vector<std::string> pieces;
        gSplitString(parms, pieces, ",", true);
        settings.paramText.clear();
        for (const std::string& p : pieces)
            settings.paramText += " " + p;
    }

    const std::string& exe = entries.Value(TSpiceKeys::SPC_EXE_FILE);
    // A readable file without execute permission is turned down too. simulator then keeps its
    // value, which in fresh settings is empty and selects the embedded simulator.
    if (!exe.empty() && gIsReadableFile(exe) && ::access(exe.c_str(), X_OK) == 0) {
        settings.simulator = exe;
        settings.hspice = upper(exe).find("HSPICE") != std::string::npos;
    } else if (!exe.empty()) {
        TLogger::Instance().Log(TLogger::WARNING,
                                "SPICE stage: SPC_EXE_FILE %s is no executable file; the embedded "
                                "simulator runs the deck",
                                exe.c_str());
    }

    // A sub-circuit name or file that is absent or cannot be read is refused in Setup.
    const std::string& ckt = entries.Value(TSpiceKeys::SPC_CKT_FILE);
    if (!ckt.empty() && gIsReadableFile(ckt))
        settings.workDir = gFileDirName(ckt);
}

std::string gSpiceSettingsFault(const TCfgObject& entries, const std::string& paramText)
{
    auto quoted = [&entries](int key) {
        return entries.Name(key) + " " + gQuoteText(entries.Value(key));
    };
    // Covers every key before the single rules below: a line feed in a text would split the deck
    // line that holds it.
    for (int i = 0; i < TSpiceKeys::KEY_COUNT; ++i)
        if (hasControl(entries.Value(i)))
            return quoted(i) + " holds a control character";
    if (entries.Value(TSpiceKeys::SPC_CKT_FILE).find(';') != std::string::npos)
        return quoted(TSpiceKeys::SPC_CKT_FILE) + " holds ';'";
    const std::string& sub = entries.Value(TSpiceKeys::SPC_SUB_NAME);
    if (sub.empty())
        return std::string("SPC_SUB_NAME is absent: ") +
               TSpiceKeys::kKeys[TSpiceKeys::SPC_SUB_NAME].reason;
    if (hasBlank(sub))
        return quoted(TSpiceKeys::SPC_SUB_NAME) + " is not one name";
    // Blanks must be looked for in the raw items: "a=1 b=2" given as one item would look like two
    // good ones in paramText, where blanks separate the items.
    std::vector<std::string> rawItems;
    gSplitString(entries.Value(TSpiceKeys::SPC_PARM_VAL), rawItems, ",", true);
    for (const std::string& item : rawItems)
        if (hasBlank(item))
            return quoted(TSpiceKeys::SPC_PARM_VAL) + ": item " + gQuoteText(item) +
                   " holds a blank";
    std::vector<std::string> items;
    gSplitString(paramText, items, " ", true);
    for (const std::string& item : items) {
        // The leading blank of paramText can yield an empty piece, which is no fault.
        if (item.empty())
            continue;
        // Refuses "a", "=1" and "a=" alike: both sides of the equals sign need text.
        if (item.find('=') == std::string::npos || item.front() == '=' || item.back() == '=' ||
            item.find_first_of(";$") != std::string::npos)
            return quoted(TSpiceKeys::SPC_PARM_VAL) + ": item " + gQuoteText(item) +
                   " is not name=value";
    }
    return std::string();
}

} // namespace ORV

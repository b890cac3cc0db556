// The SPICE stage's settings: its keys, what its deck and its runs take from their texts, and
// the check that those texts cannot inject deck lines.
#pragma once

#include <string>

#include "ami/stage/TSubStage.h"

namespace ORV {

class TCfgObject;

// The keys of the SPICE stage, in the order of its entries.
struct TSpiceKeys {
    enum { SPC_PARM_VAL, SPC_CKT_FILE, SPC_SUB_NAME, SPC_EXE_FILE, SPC_HIST_WIN, KEY_COUNT };
    static const TStageKey kKeys[KEY_COUNT];
};

// What the deck and the runs take from the settings' texts.
struct TSpiceSettings {
    std::string paramText;  // SPC_PARM_VAL's comma-separated items, each after a blank
    std::string simulator;  // SPC_EXE_FILE when it names an executable file; empty: embedded
    bool hspice = false;    // the program's path holds "HSPICE" in any case: a .tr0 result
    std::string workDir;    // the folder of SPC_CKT_FILE when that names a file that can be read
};

// Takes the settings from the texts of the entries (in the order of TSpiceKeys), each part only
// from a text that gives it: items, a program file that can be read and run, a sub-circuit file
// that can be read. A program named that is none is warned of (the embedded simulator runs).
void gReadSpiceSettings(const TCfgObject& entries, TSpiceSettings& settings);

// Why the entries' texts would inject deck lines or name no sub-circuit (a control character in
// a setting, ';' in the file name, a name that is absent or not one word, an item of
// SPC_PARM_VAL that holds a blank or, in paramText, is not name=value), beginning with the
// setting's name; empty when they are fine.
std::string gSpiceSettingsFault(const TCfgObject& entries, const std::string& paramText);

} // namespace ORV

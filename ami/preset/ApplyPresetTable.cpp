#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "ami/model/TAMIModel.h"
#include "ami/msg/MessageText.h"
#include "ami/param/TAMIParam.h"
#include "ami/preset/TPresetTable.h"
#include "ami/stage/TSubStage.h"
#include "foundation/Crypt.h"
#include "foundation/DataTable.h"
#include "foundation/FileUtil.h"
#include "foundation/Settings.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/TLogger.h"
#include "variants/preset/OlderPresetRows.h"

namespace ORV {

namespace {

const char* const KEY_IDX_FILE = "MDL_IDX_FILE";
const char* const KEY_IDX_VALU = "MDL_IDX_VALU";

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A chain stage and the object that holds one of its settings (the stage, or the DFE's clock
// recovery).
struct TSettingTarget {
    TSubStage* stage;
    TSubStage* holder;
};

// Refuses a header that names one column twice (ignoring case), naming both.
void RefuseRepeatedColumns(const TRow& header, const std::string& fileName)
{
    std::map<std::string, std::size_t> seen;
    for (std::size_t c = 0; c < header.size(); ++c) {
        std::string key = header[c];
        strTrim(key);
        if (key.empty())
            continue;
        strToUpper(key);
        const auto it = seen.emplace(key, c);
        if (!it.second)
            throw gFormat("Preset table %s: columns %zu and %zu both name %s (\"%s\" and \"%s\"); "
                          "a table gives each setting once",
                          fileName.c_str(), it.first->second + 1, c + 1, key.c_str(),
                          header[it.first->second].c_str(), header[c].c_str());
    }
}

// Names, once for the table, the columns that neither set a setting of the chain nor name a
// parameter of the tree (a criterion the row is selected by, whether MDL_IDX_VALU is -1 or gives
// the row).
void WarnUnusedColumns(const TRow& header, const std::map<std::string, TSettingTarget>& keys,
                       TAMIParam& tree, const std::string& fileName)
{
    std::string unused;
    std::size_t count = 0;
    for (const std::string& cell : header) {
        std::string key = cell;
        strTrim(key);
        if (key.empty())
            continue;
        strToUpper(key);
        if (keys.count(key))
            continue;
        const TAMIParamNode* node = tree.FindNode(key);
        if (node && !node->IsGroup())
            continue;
        unused += (unused.empty() ? "" : ", ") + cell;
        ++count;
    }
    if (unused.empty())
        return;
    TLogger::Instance().Log(LOG_WARNING,
                            "Preset table %s: %s %s %s no setting of the chain's stages and no AMI "
                            "parameter to select the row by: not used (check the name, and that "
                            "MDL_SUB_MODS holds the stage it is a setting of)",
                            fileName.c_str(), count == 1 ? "column" : "columns", unused.c_str(),
                            count == 1 ? "names" : "name");
}

}  // namespace

int gApplyPresetTable(TAMIModel& model, const char* paramsIn, TAMIParam& tree)
{
    std::string fileName, rowText;
    // Given twice with two values, either is refused like any setting.
    const bool haveFile = tree.FindSetting(KEY_IDX_FILE, fileName);
    const bool haveRow = tree.FindSetting(KEY_IDX_VALU, rowText);
    if (!haveFile || !haveRow)
        return 1;

    // Key name -> the first stage of the chain that has it, and the object holding it.
    std::map<std::string, TSettingTarget> keys;
    for (TSubStage* stage : model.Chain())
        for (TSubStage* holder : stage->SettingHolders())
            for (int i = 0; i < holder->EntryCount(); ++i) {
                std::string key = holder->Name(i);
                if (!key.empty())
                    keys.emplace(strToUpper(key), TSettingTarget{stage, holder});
            }

    TLogger& log = TLogger::Instance();
    log.Log(LOG_INFO, MessageText(12), fileName.c_str());

    // An encrypted table is decrypted into memory; no plain copy reaches the disk.
    TTable table;
    bool read = false;
    if (EndsWith(fileName, ".ens") && gFileExists(fileName)) {
        if (!gParseDataTable(gDecryptFileToString(fileName, gPresetPassPhrase()), -1, nullptr, table,
                             LOG_ERROR, fileName))
            return 1;
        read = true;
    }
    // the row: a whole decimal integer (-1 selects one by the parameters)
    const int rowNumber = int(gIntegerOrThrow(rowText, std::string(KEY_IDX_VALU), INT_MIN, INT_MAX));
    if (!read && !gReadDataTable(fileName, -1, nullptr, table, LOG_ERROR))
        return 1;

    if (!table.empty())
        RefuseRepeatedColumns(table[0], fileName);
    int row = rowNumber;
    if constexpr (OLDER_EXPLICIT_PRESET_ROWS) {
        // A negative row applies nothing.
        if (row < 0)
            return 1;
    } else {
        if (row < -1)
            throw "MDL_IDX_VALU " + gQuoteText(rowText) +
                " is no row of the preset table " + fileName +
                ": its rows count from 0, and -1 selects one by the AMI parameters";
        if (row == -1)
            row = SelectPresetRow(model, tree, table);
        if (row == -1)
            ORV_FATAL("%s", MessageText(27));
        if (row < 0)
            ORV_FATAL(MessageText(29), paramsIn ? paramsIn : "");
        log.Log(LOG_INFO, MessageText(15), row, fileName.c_str());
    }
    if (!table.empty())
        WarnUnusedColumns(table[0], keys, tree, fileName);
    const std::size_t tableRow = std::size_t(row) + 1;
    if (table.empty() || tableRow >= table.size())
        return 1;
    const TRow& header = table[0];
    const TRow& cells = table[tableRow];
    // A comment row holds no cells and applies nothing.
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
        std::string key = header[c];
        strToUpper(key);
        auto it = keys.find(key);
        if (it == keys.end())
            continue;
        const std::string value = gReplaceAll(cells[c], " ", ",");
        if (it->second.holder->SetValue(key, value))
            log.Log(LOG_INFO, MessageText(16), it->second.stage->StageName().c_str(), key.c_str(),
                    value.c_str());
    }
    return 1;
}

}  // namespace ORV

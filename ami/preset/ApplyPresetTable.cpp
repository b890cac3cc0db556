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

}  // namespace

int gApplyPresetTable(TAMIModel& model, const char* paramsIn, TAMIParam& tree)
{
    std::string fileName, rowText;
    if (!tree.FindText(KEY_IDX_FILE, fileName) || !tree.FindText(KEY_IDX_VALU, rowText))
        return 1;

    // Key name -> the first stage of the chain that has it.
    std::map<std::string, TSubStage*> keys;
    for (TSubStage* stage : model.Chain())
        for (int i = 0; i < stage->EntryCount(); ++i) {
            std::string key = stage->Name(i);
            keys.emplace(strToUpper(key), stage);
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

    int row = rowNumber;
    if constexpr (OLDER_EXPLICIT_PRESET_ROWS) {
        // A negative row applies nothing.
        if (row < 0)
            return 1;
    } else {
        if (row == -1)
            row = SelectPresetRow(model, tree, table);
        if (row == -1)
            ORV_FATAL("%s", MessageText(27));
        if (row < 0)
            ORV_FATAL(MessageText(29), paramsIn ? paramsIn : "");
        log.Log(LOG_INFO, MessageText(15), row, fileName.c_str());
    }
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
        if (it->second->SetValue(key, value))
            log.Log(LOG_INFO, MessageText(16), it->second->StageName().c_str(), key.c_str(),
                    value.c_str());
    }
    return 1;
}

}  // namespace ORV

// The stages' settings tables and the README: the README's stage settings table holds one row
// for each setting a table describes, as the table writes it, and no row of a setting the tables
// do not describe so.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ami/model/TStageRegistry.h"
#include "ami/stage/TSubStage.h"

namespace ORV {
namespace {

std::string StageSettingsSection()
{
    std::ifstream in(std::string(ORV_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::size_t from = all.find("### Stage settings");
    const std::size_t to = all.find("\n### ", from + 1);
    return from == std::string::npos ? std::string() : all.substr(from, to - from);
}

TEST(SettingsTable, TheReadmeRowsAreTheTables)
{
    const std::string readme = StageSettingsSection();
    ASSERT_FALSE(readme.empty());
    // Each setting's row, by its name.
    std::map<std::string, std::string> rows;
    for (TSubStage* prototype : TStageRegistry::Prototypes()) {
        // Every stage's settings are in its tables.
        int described = 0;
        for (const TSubStage::TSettingsTable& table : prototype->SettingsTables())
            described += table.count;
        EXPECT_GE(described, prototype->EntryCount()) << prototype->StageName();
        for (const TSubStage::TSettingsTable& table : prototype->SettingsTables())
            for (int i = 0; i < table.count; ++i) {
                const std::string row = gSettingRow(table.keys[i]);
                if (!row.empty())
                    rows.emplace(table.keys[i].name, row);
                else if (*table.keys[i].name)
                    ADD_FAILURE() << prototype->StageName() << ": " << table.keys[i].name
                                  << " has no README cells";
            }
    }
    for (const auto& row : rows)
        EXPECT_NE(readme.find("\n" + row.second + "\n"), std::string::npos)
            << row.first << ": the README should read\n" << row.second;
    // Every README row that begins with one setting's name is that setting's.
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::size_t end = line.find("` |");
        ASSERT_NE(end, std::string::npos) << "one setting a row: " << line;
        const std::string name = line.substr(3, end - 3);
        const auto it = rows.find(name);
        EXPECT_TRUE(it != rows.end() && it->second == line)
            << name << ": no settings table writes the README's row\n" << line;
    }
    EXPECT_FALSE(rows.empty());
}

}  // namespace
}  // namespace ORV

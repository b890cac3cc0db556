// The stages' settings tables and the README: every row a table describes whole stands in the
// README's stage settings table as the table writes it, and a stage's entries are its tables'
// settings, which a preset reaches.
#include <gtest/gtest.h>

#include <fstream>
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
    int rows = 0;
    for (TSubStage* prototype : TStageRegistry::Prototypes())
        for (const TSubStage::TSettingsTable& table : prototype->SettingsTables())
            for (int i = 0; i < table.count; ++i) {
                const std::string row = gSettingRow(table.keys[i]);
                if (row.empty())
                    continue;
                ++rows;
                // A whole line of the section.
                EXPECT_NE(readme.find("\n" + row + "\n"), std::string::npos)
                    << prototype->StageName() << ": the README should read\n" << row;
            }
    EXPECT_GE(rows, 11);
}

}  // namespace
}  // namespace ORV

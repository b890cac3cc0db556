/*
 * Checks that MessageText turns a message number into a bracketed prefix plus its catalogue text,
 * and that the result works as the format string of a log call.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ami/msg/MessageText.h"
#include "foundation/TLogger.h"

namespace ORV {
namespace {

TEST(MessageText, FormatsNumberAndCatalogueText)
{
    // Numbers are padded with zeros to three characters, sign included, so -1 gives -01; a number
    // without text still gets the prefix and a blank.
    const std::vector<std::pair<int, std::string>> cases = {
        {12, "[012]: Loading data from %s..."},
        {3, "[003]: Status after %s: %s"},
        {6, "[006]: "},
        {27, "[027]: Row ID for pre-set table entry is invalid or no match"},
        {29, "[029]: Multi rows match selected criteria: %s"},
        {28, "[028]: "},
        {30, "[030]: "},
        {-1, "[-01]: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(MessageText(c.first)), c.second) << c.first;
}

TEST(MessageText, OneBufferForEveryCall)
{
    const char* first = MessageText(12);
    // This call overwrites what first points to.
    const char* second = MessageText(22);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first), "[022]: File %s does not exist and can't be loaded.");
}

TEST(MessageText, StatusLineAsLogged)
{
    std::ostringstream capture;
    TLogger& log = TLogger::Instance();
    log.SetSecondStream(&capture);
    log.Log(LOG_INFO, MessageText(3), "Setup", "OK");
    // Detach before capture goes out of scope.
    log.SetSecondStream(nullptr);
    EXPECT_EQ(capture.str(), "I [003]: Status after Setup: OK\n");
}

}  // namespace
}  // namespace ORV

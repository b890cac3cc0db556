#include "foundation/UtilMessages.h"

#include <cstdio>

namespace ORV {

namespace {

// One per thread: the text lasts until the thread asks for the next one.
thread_local char tUtilMessage[128];

}  // namespace

const char* gUtilMessageText(int number)
{
    const char* text = "";
    switch (number) {
    case 8001: text = "%s"; break;
    case 8002: text = "Config. settings %s not set. Use %s for default value"; break;
    case 8003: text = "error in processing config settings %s"; break;
    case 8004: text = "number of arguments is incorrect. Please check usage"; break;
    case 8005: text = "can not find specified file %s"; break;
    case 8006: text = "column %s is not defined in %s"; break;
    default: break;
    }
    std::snprintf(tUtilMessage, sizeof tUtilMessage, "[%d]: %s", number, text);
    return tUtilMessage;
}

}  // namespace ORV

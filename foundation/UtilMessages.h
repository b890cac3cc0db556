// The utility messages 8001 to 8006 (files, tables and configuration settings).
#pragma once

namespace ORV {

// "[<number>]: <text>" of utility message number; valid until the thread's next call.
const char* gUtilMessageText(int number);

}  // namespace ORV

// The older build's message catalogue: 20 numbered texts. The library names each message by its
// number in the full build's catalogue (ami/msg/MessageText.h); the older build logs it under its
// own number, and leaves out the messages it has no number for.
#pragma once

#include "variants/OlderBuild.h"

namespace ORV {

inline constexpr bool OLDER_MESSAGE_CATALOGUE = OLDER_BUILD;

// The older build's number of a full-build message number; -1 when it has none.
int gOlderMessageNumber(int fullNumber);
// The older catalogue's text of one of its own numbers ("" outside 0 to 19).
const char* gOlderCatalogueText(int olderNumber);

}  // namespace ORV

// Built-in secrets as settings: read from the environment, with compiled-in defaults. Never log
// their values.
#pragma once

#include <string>

namespace ORV {

// Pass phrase of encrypted preset tables: $ORV_PRESET_PASSPHRASE, else the nine-character default.
std::string gPresetPassPhrase();
// Marker word of the field solver's input digest stamp: $ORV_DIGEST_MARKER, else the
// seven-character default.
std::string gDigestMarker();

}  // namespace ORV

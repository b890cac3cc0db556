/*
 * Resolves two text settings through gGetEnv on each call, with compiled-in fallbacks; nothing is
 * cached here.
 */
#include "foundation/Settings.h"

#include "foundation/FileUtil.h"

namespace ORV {

std::string gPresetPassPhrase()
{
    return gGetEnv("ORV_PRESET_PASSPHRASE", "Kv7#rQz2m");
}

std::string gDigestMarker()
{
    return gGetEnv("ORV_DIGEST_MARKER", "OrvStmp");
}

}  // namespace ORV

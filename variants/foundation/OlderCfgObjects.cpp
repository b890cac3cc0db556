// The older build's configuration objects keep no file name: foundation is handed that as the
// library loads, before any object is loaded or saved.
#include "foundation/TCfgObject.h"
#include "variants/OlderBuild.h"

namespace ORV {

namespace {

struct TOlderCfgObjects {
    TOlderCfgObjects()
    {
        if constexpr (OLDER_BUILD)
            TCfgObject::KeepFileNames(false);
    }
};

const TOlderCfgObjects gHandedDown;

}  // namespace

}  // namespace ORV

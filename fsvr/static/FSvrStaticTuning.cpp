/*
 * Hands out one shared settings object, built on the first call.
 */
#include "fsvr/static/FSvrStaticTuning.h"

namespace ORV {

FSvrStaticTuning& fsvrStaticTuning()
{
    static FSvrStaticTuning tuning;
    return tuning;
}

}  // namespace ORV

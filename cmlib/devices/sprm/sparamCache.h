// Network data and impulse responses of S-parameter files, kept for the life of the process
// under the file (path, identity, size and modification time) and the settings that shape them,
// so that the instances and runs of one process read and transform each file once.
#pragma once

#include "cmlib/devices/sprm/sparamData.h"

#include <memory>
#include <string>
#include <vector>

namespace ORV {

struct SparamModel {
    std::string path;
    SparamData data;                    // read and resampled
    std::vector<SparamNotice> notices;  // what the read reported
    bool impulsesDone = false;
    int impulseResult = 0;
    std::vector<SparamNotice> impulseNotices;  // what the impulse responses reported
    bool impulseNoticesReported = false;
};

struct SparamSettings {
    int interpMode = 0;     // SPARAM_INTERP_*
    int debugElement = -1;  // "NG_SPARAM_INTERP_DEBUG" (-1: not set); such loads are not kept
    double filter = 0.75;   // impulse roll-off
    bool filterGiven = false;  // "NG_SPARAM_FILTER" set: data in the grid form tapered too
};

// The model of the file under the settings: 0, or 4003 (nothing kept, the cause in cause).
int sparamModelFor(const std::string& path, const SparamSettings& settings,
                   std::shared_ptr<SparamModel>& out, std::string* cause = nullptr);
// Computes the model's impulse responses once (sparamToImpulse), with the notice of
// sparamLevelCheck; their result (0, 4003 or 4005).
int sparamModelImpulses(SparamModel& model, const SparamSettings& settings);

// Models kept (for tests) and dropping them.
size_t sparamCachedModels();
void sparamClearCache();

} // namespace ORV

// The mesh system of the filament model: D^T Z D over the present filaments, with the kernel
// values of the filament pairs the last assembly also had taken over.
#pragma once

#include <cstdint>

#include "fsvr/static/FSvrInductModel.h"

namespace ORV {

// Builds the mesh matrix D^T Z D and the self-impedance vector of the present filaments; keeps
// the last ones (and their factor) when the filaments and blocks are those of the last assembly.
int32_t fsvrAssembleZ(InductModel* model);

}  // namespace ORV

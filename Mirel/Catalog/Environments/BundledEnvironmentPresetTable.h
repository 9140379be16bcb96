#pragma once

#include <vector>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"

namespace mirel::catalog {

// The twelve shipped presets in table (and display) order, with the exact sizes, digests and
// dimensions of their files. Made by tools/environments together with the files.
const std::vector<BundledEnvironmentPresetDefinition>& builtInEnvironmentPresetDefinitions();

}  // namespace mirel::catalog

#pragma once

#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"

namespace mirel::catalog::DeviceProjectCreationSeedValidator {

// The seed with every part replaced by its validated form (articulation values unchanged, every
// list in its order), checked against the scene records it carries and the rules that make it a
// usable start of a new project. Throws scene::SceneDomainFailure: its own "invalid_device" and
// "invalid_animation_clip" failures, or those of the validators it calls, unchanged.
repository::DeviceProjectCreationSeed validated(const repository::DeviceProjectCreationSeed& seed);

}  // namespace mirel::catalog::DeviceProjectCreationSeedValidator

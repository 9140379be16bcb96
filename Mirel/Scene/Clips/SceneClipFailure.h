#pragma once

#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

// Throws the SceneDomainFailure of a clip rule: project unchanged, no current revision.
[[noreturn]] void throwClipFailure(SceneDomainFailure::Code code, std::string_view message,
                                   bool retryable, std::string_view suggestedAction);

}  // namespace mirel::scene

/*
 * Turns a broken clip rule into a thrown domain failure, copying the borrowed message and
 * suggested action into strings it owns.
 */
#include "Mirel/Scene/Clips/SceneClipFailure.h"

#include <string>

namespace mirel::scene {

void throwClipFailure(SceneDomainFailure::Code code, std::string_view message, bool retryable,
                      std::string_view suggestedAction) {
    throw SceneDomainFailure(code, std::string(message), retryable, true, std::nullopt,
                             std::string(suggestedAction));
}

}  // namespace mirel::scene

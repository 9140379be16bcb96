#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectCreationSource.h"

namespace mirel::scene {

// The metadata extension field that holds the project's creation record.
inline constexpr std::string_view kSceneProjectCreationMetadataKey = "mirel.project.creation";

// Reads and writes the creation record stored under kSceneProjectCreationMetadataKey. Failures are
// SceneDomainFailure "invalid_device" "The project creation source is invalid.".
namespace SceneProjectCreationSourceProjection {

// The document with the record replaced by `source`; every identifier is checked first.
SceneDocument applying(const SceneProjectCreationSource& source, const SceneDocument& document);
// The recorded source, or nothing when the document has no record; throws when it is unusable.
std::optional<SceneProjectCreationSource> source(const SceneDocument& document);

}  // namespace SceneProjectCreationSourceProjection

}  // namespace mirel::scene

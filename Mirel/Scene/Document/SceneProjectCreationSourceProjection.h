#pragma once

#include <optional>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneProjectCreationSource.h"

namespace mirel::scene {

// Reads and writes the creation record stored under the metadata extension field
// "mirel.project.creation". Failures are SceneDomainFailure "invalid_device"
// "The project creation source is invalid.".
namespace SceneProjectCreationSourceProjection {

// The document with the record replaced by `source`; every identifier is checked first.
SceneDocument applying(const SceneProjectCreationSource& source, const SceneDocument& document);
// The recorded source, or nothing when the document has no record; throws when it is unusable.
std::optional<SceneProjectCreationSource> source(const SceneDocument& document);

}  // namespace SceneProjectCreationSourceProjection

}  // namespace mirel::scene

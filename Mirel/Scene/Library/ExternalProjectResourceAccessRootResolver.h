#pragma once

#include <vector>

#include "Mirel/Scene/Library/ExternalProjectResourceAccessRoot.h"

namespace mirel::scene {

struct SceneDocument;

// The downloadable resource a project was created from, read from its creation record.
namespace ExternalProjectResourceAccessRootResolver {

// At most one root: a template source names its template, a device source its primary device and
// a scene-resource source its resource (kind device). None without a creation record. Throws the
// creation record's SceneDomainFailure when the record is unusable.
std::vector<ExternalProjectResourceAccessRoot> roots(const SceneDocument& document);

}  // namespace ExternalProjectResourceAccessRootResolver

}  // namespace mirel::scene

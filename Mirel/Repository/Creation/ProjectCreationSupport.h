#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Creation/StagedFile.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::repository {

// Small pieces every project creation shares.
namespace ProjectCreationSupport {

// "project_" followed by a fresh random UUID in lower case.
std::string newLibraryProjectID();

// The result of a new project: its summary, canvas and request, changed and a new copy, no
// previous revision and no warnings.
scene::ProjectCreationResult createdProjectResult(const scene::SceneDocument& document,
                                                  std::string_view requestID);

// The staged files as fingerprint entries {"destination", "sha256"}, by destination ascending.
scene::JSONValue assetSnapshots(const std::vector<StagedFile>& files);

}  // namespace ProjectCreationSupport

}  // namespace mirel::repository

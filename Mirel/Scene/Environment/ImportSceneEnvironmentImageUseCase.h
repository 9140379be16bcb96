#pragma once

#include <stop_token>
#include <string_view>

#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageRecords.h"

namespace mirel::scene {

class ImportSceneBackgroundMediaUseCase;
class ProjectOperationFailure;

// Copies one local image into the project and lights the scene with it
// ("mirel.scene.environment.import_image"), through the general media import with the
// environment as destination; every result it returns, replayed ones included, is checked.
class ImportSceneEnvironmentImageUseCase {
public:
    static constexpr std::string_view kContractID = "mirel.scene.environment.import_image";

    explicit ImportSceneEnvironmentImageUseCase(const ImportSceneBackgroundMediaUseCase& importer);

    // Throws ProjectOperationFailure.
    ImportSceneEnvironmentImageResult execute(const ImportSceneEnvironmentImageRequest& request,
                                              std::stop_token stop = {}) const;

    // The result check. `landsOnNewerRevision`: the import ran inside a landing scope (see
    // SceneMutationLanding), so it may have been built on a revision newer than the request
    // expected.
    static void validate(const ImportSceneEnvironmentImageResult& result,
                         const ImportSceneEnvironmentImageRequest& request,
                         const SceneBackgroundMediaSettings& settings,
                         bool landsOnNewerRevision = false);

    // "internal_error", "The environment image import returned an invalid commit."
    static ProjectOperationFailure invalidCommitFailure();

private:
    const ImportSceneBackgroundMediaUseCase& importer_;
};

}  // namespace mirel::scene

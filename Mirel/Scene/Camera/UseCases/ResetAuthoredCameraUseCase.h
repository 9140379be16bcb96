#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraRequest.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Puts the active camera back to the workspace default camera while keeping its identity and
// name, in one transaction.
class ResetAuthoredCameraUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.camera.reset";

    // What the reset hands to the transactor; its JSON form is the string of the same name.
    enum class Intent { workspaceDefaultPreservingIdentityV1 };
    static JSONValue intentJSON(Intent intent);

    explicit ResetAuthoredCameraUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    UpdateAuthoredCameraResult execute(const ResetAuthoredCameraRequest& request,
                                       std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene

#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraRequest.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneFramingBoundsProviding;
class SceneDocument;

// Puts the active camera back to the workspace default camera while keeping its identity and
// name, in one transaction.
class ResetAuthoredCameraUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.camera.reset";

    // What the reset hands to the transactor; its JSON form is the string of the same name.
    enum class Intent { workspaceDefaultPreservingIdentityV1 };
    static JSONValue intentJSON(Intent intent);

    // Without `framingBounds` the reset goes to the workspace default camera.
    explicit ResetAuthoredCameraUseCase(SceneMutationIntentTransacting& transactor,
                                        const SceneFramingBoundsProviding* framingBounds = nullptr)
        : transactor_(transactor), framingBounds_(framingBounds) {}

    // The camera a reset gives: the workspace default with the active camera's identity, framed
    // around the document's devices and labels when they can be measured.
    static SceneCameraSettings resetSettings(const SceneDocument& document,
                                             const SceneCameraSettings& active,
                                             const SceneFramingBoundsProviding* framingBounds);

    // Blocking; throws ProjectOperationFailure.
    UpdateAuthoredCameraResult execute(const ResetAuthoredCameraRequest& request,
                                       std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneFramingBoundsProviding* framingBounds_ = nullptr;
};

}  // namespace mirel::scene

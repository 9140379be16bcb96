#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Adds a clip of the active camera at a time or over a dragged range. The range is settled by
// the insertion policy against the document at commit time; the clip holds the camera and the
// labels as they are at its start, so it changes nothing until the user edits an end. The clip
// is named "camera_clip_" and the request identifier, so a repeated request names the same clip.
class CreateCameraAnimationAtTimeUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.camera_animation.create_at_time";

    // `interfaceLocale` gives the interface language identifier ("en", "zh-Hans") the clip's
    // default name is written in; the process-wide interface language when empty.
    explicit CreateCameraAnimationAtTimeUseCase(SceneMutationIntentTransacting& transactor,
                                                std::function<std::string()> interfaceLocale = {});

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const CreateCameraAnimationAtTimeRequest& request,
                                          std::stop_token stop) const;

    // The new clip's name in the language of the locale identifier.
    static std::string defaultClipName(const std::string& localeIdentifier);

    // "invalid_animation_clip", "The requested timeline range cannot contain an animation."
    static ProjectOperationFailure noRoomFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    std::function<std::string()> interfaceLocale_;
};

}  // namespace mirel::scene

#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::workspace {

// One clip endpoint a camera edit may change.
struct WorkspaceTimelineEndpointReference {
    std::string clipID;
    std::string targetCameraID;
    scene::SceneCameraAnimationEndpoint endpoint = scene::SceneCameraAnimationEndpoint::start;
    friend bool operator==(const WorkspaceTimelineEndpointReference&,
                           const WorkspaceTimelineEndpointReference&) = default;
};

// What a direct camera edit changes, as the timeline answers it: the selected animation
// endpoints (stored by the timeline), the project's authored camera (saved by the camera model),
// or nothing at all (shown until the timeline presents its context again).
struct WorkspaceCameraEditTarget {
    struct AnimationEndpoints {
        WorkspaceTimelineEndpointReference primary;
        std::vector<WorkspaceTimelineEndpointReference> targets;
        std::int64_t expectedRevision = 0;
        // Each target's stored camera at `expectedRevision`, in the order of `targets`: what a
        // write from outside must have left alone for an edit it overtook to be saved again.
        std::vector<scene::SceneCameraSettings> storedSettings;
        friend bool operator==(const AnimationEndpoints&, const AnimationEndpoints&) = default;
    };
    struct AuthoredCamera {
        friend bool operator==(const AuthoredCamera&, const AuthoredCamera&) = default;
    };
    struct PreviewOnly {
        friend bool operator==(const PreviewOnly&, const PreviewOnly&) = default;
    };

    std::variant<AnimationEndpoints, AuthoredCamera, PreviewOnly> value = AuthoredCamera{};

    static WorkspaceCameraEditTarget authoredCamera() { return {AuthoredCamera{}}; }
    static WorkspaceCameraEditTarget previewOnly() { return {PreviewOnly{}}; }
    bool isAuthoredCamera() const { return std::holds_alternative<AuthoredCamera>(value); }
    friend bool operator==(const WorkspaceCameraEditTarget&,
                           const WorkspaceCameraEditTarget&) = default;
};

}  // namespace mirel::workspace

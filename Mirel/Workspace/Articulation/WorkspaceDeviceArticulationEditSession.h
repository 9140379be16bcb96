#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

namespace mirel::workspace {

// What one articulation slider drag will change: the instance's own static value, or the clip
// endpoints at the boundary nearest to the playhead (each update carrying its value when the
// session began). The preview is evaluated at `timelineTimeSeconds`; the commit expects
// `expectedRevision` and an instance still showing `expectedDeviceID`, or, on a newer revision, an
// articulation still as the session saw it (`seenClips`, `seenValue`).
struct WorkspaceDeviceArticulationEditSession {
    struct StaticValue {
        friend bool operator==(const StaticValue&, const StaticValue&) = default;
    };
    struct AnimationEndpoints {
        std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates;
        friend bool operator==(const AnimationEndpoints&, const AnimationEndpoints&) = default;
    };

    std::variant<AnimationEndpoints, StaticValue> target = StaticValue{};
    std::string instanceID;
    std::string expectedDeviceID;
    std::string articulationID;
    std::int64_t expectedRevision = 0;
    double timelineTimeSeconds = 0;
    // The articulation's clips on the instance and its static value when the session began.
    std::vector<scene::SceneDeviceArticulationAnimationClip> seenClips;
    std::optional<double> seenValue;

    bool isStaticValue() const { return std::holds_alternative<StaticValue>(target); }
    friend bool operator==(const WorkspaceDeviceArticulationEditSession&,
                           const WorkspaceDeviceArticulationEditSession&) = default;
};

// The value an articulation slider shows and, when it may edit now, the session of its edit.
struct WorkspaceDeviceArticulationEditPresentation {
    double value = 0;
    std::optional<WorkspaceDeviceArticulationEditSession> session;
    friend bool operator==(const WorkspaceDeviceArticulationEditPresentation&,
                           const WorkspaceDeviceArticulationEditPresentation&) = default;
};

}  // namespace mirel::workspace

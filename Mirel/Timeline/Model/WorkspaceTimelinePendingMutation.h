#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::timeline {

// One queued timeline edit, computed against the document revision it carries. An edit of a clip
// keeps the clip as the person saw it (`base`), and the duration edit the duration: when the
// project moved on before its turn, it is saved onto the project as it is then unless the fields
// it writes were changed meanwhile.
namespace PendingMutation {
struct Create {
    double startTime = 0;
    std::optional<double> endTime;
    std::int64_t expectedRevision = 0;
    friend bool operator==(const Create&, const Create&) = default;
};
// A camera edit of clip endpoints. `baselines` are the endpoints' stored cameras at
// `expectedRevision`, one per update (empty when unknown); `isRetry` marks the one save again of an
// edit a write from outside overtook.
struct Endpoints {
    std::vector<scene::SceneCameraAnimationEndpointUpdate> updates;
    std::int64_t expectedRevision = 0;
    std::vector<scene::SceneCameraSettings> baselines;
    bool isRetry = false;
    friend bool operator==(const Endpoints&, const Endpoints&) = default;
};
struct Move {
    std::string clipID;
    std::string targetCameraID;
    double startTime = 0;
    std::int64_t expectedRevision = 0;
    std::optional<scene::SceneCameraAnimationClip> base;
    friend bool operator==(const Move&, const Move&) = default;
};
struct Resize {
    std::string clipID;
    std::string targetCameraID;
    double startTime = 0;
    double endTime = 0;
    std::int64_t expectedRevision = 0;
    std::optional<scene::SceneCameraAnimationClip> base;
    friend bool operator==(const Resize&, const Resize&) = default;
};
// An absent field leaves that property of the clip unchanged; at least one is present.
struct Timing {
    std::string clipID;
    std::string targetCameraID;
    std::optional<scene::SceneCameraAnimationEasingPreset> easing;
    std::optional<double> durationSeconds;
    std::optional<bool> jumpCut;
    std::int64_t expectedRevision = 0;
    std::optional<scene::SceneCameraAnimationClip> base;
    friend bool operator==(const Timing&, const Timing&) = default;
};
// The name is already normalised.
struct Rename {
    std::string clipID;
    std::string targetCameraID;
    std::string name;
    std::int64_t expectedRevision = 0;
    std::optional<scene::SceneCameraAnimationClip> base;
    friend bool operator==(const Rename&, const Rename&) = default;
};
struct Remove {
    std::string clipID;
    std::string targetCameraID;
    std::int64_t expectedRevision = 0;
    std::optional<scene::SceneCameraAnimationClip> base;
    friend bool operator==(const Remove&, const Remove&) = default;
};
struct Duration {
    double duration = 0;
    std::int64_t expectedRevision = 0;
    std::optional<double> baseDuration;
    friend bool operator==(const Duration&, const Duration&) = default;
};
struct Preset {
    std::string presetID;
    double startTime = 0;
    std::int64_t expectedRevision = 0;
    friend bool operator==(const Preset&, const Preset&) = default;
};
}  // namespace PendingMutation

using WorkspaceTimelinePendingMutation =
    std::variant<PendingMutation::Create, PendingMutation::Endpoints, PendingMutation::Move,
                 PendingMutation::Resize, PendingMutation::Timing, PendingMutation::Rename,
                 PendingMutation::Remove, PendingMutation::Duration, PendingMutation::Preset>;

std::int64_t expectedRevision(const WorkspaceTimelinePendingMutation& mutation);
void setExpectedRevision(WorkspaceTimelinePendingMutation& mutation, std::int64_t revision);

}  // namespace mirel::timeline

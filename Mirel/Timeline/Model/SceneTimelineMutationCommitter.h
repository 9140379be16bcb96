#pragma once

#include <functional>

#include "Mirel/Timeline/Model/WorkspaceTimelineMutationCommitting.h"

namespace mirel::scene {
class SceneMutationIntentTransacting;
}

namespace mirel::timeline {

// Commits queued timeline edits through the scene's camera-animation use cases over the
// workspace's transactor; motion presets go through `insertPreset` (absent: presets are refused
// as not installed).
class SceneTimelineMutationCommitter final : public WorkspaceTimelineMutationCommitting {
public:
    using PresetInsertion = std::function<scene::CameraAnimationMutationResult(
        const PendingMutation::Preset& preset, const std::string& projectID,
        const std::string& requestID, std::stop_token stop)>;

    explicit SceneTimelineMutationCommitter(scene::SceneMutationIntentTransacting& transactor,
                                            PresetInsertion insertPreset = {});

    scene::CameraAnimationMutationResult commit(const WorkspaceTimelinePendingMutation& mutation,
                                                const std::string& projectID,
                                                const std::string& requestID,
                                                std::stop_token stop) override;

private:
    scene::SceneMutationIntentTransacting& transactor_;
    PresetInsertion insertPreset_;
};

}  // namespace mirel::timeline

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayload.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Moves one camera of the scene from a start state to an end state between two timeline times,
// along a timing curve or through keyframes.
struct SceneCameraAnimationClip {
    static constexpr const char* kKind = "camera";

    std::string id;
    std::string targetCameraID;
    std::string name;
    double startTime = 0;
    double endTime = 0;
    SceneCameraSettings startState;
    SceneCameraSettings endState;
    SceneDirectionalLabelPosition startLabelsPosition;
    SceneDirectionalLabelPosition endLabelsPosition;
    SceneCameraMotionPayload motionPayload;
    std::optional<std::string> sourcePresetID;

    friend bool operator==(const SceneCameraAnimationClip&,
                           const SceneCameraAnimationClip&) = default;
    // A missing or null labels position reads as (0, 0); a kind other than "camera" or a version
    // other than 1 is data corrupted at "schemaVersion". Throws JSONDecodingFailure.
    static SceneCameraAnimationClip fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    // "sourcePresetID" only when present.
    JSONValue toJSON() const;

    // One timing per keyframe for a keyframed clip (schema 3 with keyframes), else the payload's.
    std::vector<SceneMotionTiming> authoredTimings() const;
    // The preset the authored timings correspond to (the stored one first), absent for a custom
    // curve.
    std::optional<SceneCameraAnimationEasingPreset> resolvedEasingPreset() const;
    // Whether playback treats the clip as a jump cut: `jumpCut` true, or absent with every
    // authored timing a jump cut.
    bool isJumpCut() const;

    // Stores the preset and its curve (also on every keyframe of a keyframed clip); `jumpCut`
    // becomes true for the jump preset and false otherwise.
    void applyEasingPreset(SceneCameraAnimationEasingPreset preset);
    // On: the jump preset everywhere. Off: a clip that was a jump becomes the default curve,
    // any other clip only clears `jumpCut`.
    void setJumpCutEnabled(bool enabled);
};

}  // namespace mirel::scene

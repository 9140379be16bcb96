#pragma once

// Documents and camera clips built in code for the camera reducer and focus blur tests.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {

inline void PrintTo(const SceneDomainFailure& failure, std::ostream* out) {
    *out << toString(failure.code) << " \"" << failure.message << "\" retryable "
         << failure.retryable << " unchanged " << failure.projectUnchanged << " action \""
         << failure.suggestedAction.value_or("-") << "\"";
}

}  // namespace mirel::scene

namespace mirel::scene::camerareducertest {

inline constexpr const char* kMainCamera = "camera_main";
inline constexpr const char* kSideCamera = "camera_side";

// A camera state of `cameraID` told apart by its field of view.
inline SceneCameraSettings state(double fieldOfView, const std::string& cameraID = kMainCamera) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.id = cameraID;
    settings.fieldOfViewDegrees = fieldOfView;
    return settings;
}

// The camera "camera_hero" with every value away from its default.
inline SceneCameraSettings heroSettings() {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.id = "camera_hero";
    settings.name = "Hero";
    settings.rig.pivot = {0.5, -1, 2};
    settings.rig.cameraLocalPosition = {0.1, 0.2, 4.5};
    settings.rig.orbitRotationDegrees = {-15, 400, 7.5};
    settings.fieldOfViewDegrees = 48;
    settings.clipping = {0.05, 250, true, {}};
    settings.imageAdjustments = {0.25, 0.8, 0.3, 0.6, {}};
    auto& effects = settings.lensEffects;
    effects.focusBlur = {true, SceneCameraFocusTarget::custom, 2.8, 3.5, 32, 9, {}};
    effects.motionBlur = {true, 0.4, {}};
    effects.hdr = {true, false, 0.25, 2.5, 0.75, {}};
    effects.colorFringe = {0.35, 0.9, {}};
    return settings;
}

// A 10-second, 30 fps document whose active camera is "camera_main", with a second camera entry
// "camera_side".
inline SceneDocument document(double duration = 10) {
    SceneDocument document;
    document.projectID = "camera-reducer-tests";
    document.canvas.duration = duration;
    document.canvas.frameRate = 30;
    document = SceneCameraProjection::applying(state(40, kSideCamera), document);
    return SceneCameraProjection::applying(state(40), document);
}

// A linear camera clip from field of view 40 to 60.
inline SceneCameraAnimationClip clip(std::string id, double start, double end,
                                     const std::string& cameraID = kMainCamera) {
    SceneCameraAnimationClip clip;
    clip.id = std::move(id);
    clip.targetCameraID = cameraID;
    clip.name = "Move";
    clip.startTime = start;
    clip.endTime = end;
    clip.startState = state(40, cameraID);
    clip.endState = state(60, cameraID);
    clip.motionPayload.timing = SceneMotionTiming::linear();
    return clip;
}

// The clip made keyframed: keyframes at the given fields of view, evenly spaced, the last one at
// relative time 1 holding the end state.
inline SceneCameraAnimationClip keyframed(SceneCameraAnimationClip clip,
                                          const std::vector<double>& fieldsOfView) {
    clip.motionPayload.schemaVersion = 3;
    clip.motionPayload.rotationInterpolation = SceneCameraRotationInterpolation::shortestQuaternion;
    std::vector<SceneCameraMotionKeyframe> keyframes;
    for (std::size_t index = 0; index < fieldsOfView.size(); ++index) {
        SceneCameraMotionKeyframe keyframe;
        keyframe.relativeTime = static_cast<double>(index + 1) / fieldsOfView.size();
        keyframe.settings = state(fieldsOfView[index], clip.targetCameraID);
        keyframe.timing = SceneMotionTiming::linear();
        keyframes.push_back(keyframe);
    }
    clip.endState = keyframes.back().settings;
    clip.motionPayload.keyframes = std::move(keyframes);
    return clip;
}

// The document with the clips stored as they are, unvalidated.
inline SceneDocument storing(const std::vector<SceneCameraAnimationClip>& clips,
                             SceneDocument document) {
    for (const SceneCameraAnimationClip& clip : clips) {
        document = SceneCameraAnimationProjection::upserting(clip, document);
    }
    return document;
}

// A clip record of a kind this program cannot read.
inline SceneAnimationClipRecord opaqueRecord() {
    return SceneAnimationClipRecord(LosslessJSONValueCodec::decode(
        R"({"kind": "camera_rig_v9", "schemaVersion": 4, "id": "future"})"));
}

// Runs `action` and returns the SceneDomainFailure it throws; fails the test when none is thrown.
template <typename Action>
SceneDomainFailure domainFailure(Action action) {
    try {
        action();
    } catch (const SceneDomainFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no SceneDomainFailure thrown";
    return SceneDomainFailure(SceneDomainFailure::Code::internalError, "none", false, false);
}

// The expected shape of a thrown SceneDomainFailure: every field compared.
inline SceneDomainFailure expectedFailure(SceneDomainFailure::Code code, std::string message,
                                          bool retryable, std::string suggestedAction) {
    return SceneDomainFailure(code, std::move(message), retryable, true, std::nullopt,
                              std::move(suggestedAction));
}

}  // namespace mirel::scene::camerareducertest

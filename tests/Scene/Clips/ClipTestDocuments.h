/*
 * Builds the documents, clips and JSON values that the clip tests start from. The document holds
 * the default camera and two devices, and the clip builders target that camera or the "phone"
 * device by default, so their results can be put straight into it. Everything built is returned by
 * value, which lets a test change one field, or one JSON member through the object helper, without
 * affecting another test. The failure helper turns an expected exception into a value whose fields
 * can be inspected.
 */
#pragma once

// Documents and clips built in code for the clip tests.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::cliptest {

// Decoding and encoding go through the lossless codec, so a number written as 2.000 comes back
// with the same digits. Tests rely on this when they compare stored entries as text.
inline JSONValue json(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}
inline std::string text(const JSONValue& value) {
    return LosslessJSONValueCodec::encode(value);
}

inline SceneCameraSettings cameraState(double fieldOfView = 40) {
    SceneCameraSettings settings = SceneCameraSettings::workspaceDefault();
    settings.fieldOfViewDegrees = fieldOfView;
    return settings;
}

inline const std::string& cameraID() {
    return SceneCameraSettings::workspaceDefault().id;
}

// A 10-second, 30 fps document with the default camera and devices "phone" and "laptop".
inline SceneDocument document(double duration = 10, double frameRate = 30) {
    SceneDocument document;
    document.projectID = "clip-tests";
    document.canvas.duration = duration;
    document.canvas.frameRate = frameRate;
    document = SceneCameraProjection::applying(SceneCameraSettings::workspaceDefault(), document);
    SceneDeviceInstance phone = SceneDeviceInstance::workspaceDefault();
    phone.id = "phone";
    // The articulation ids match the ones the articulation clip tests use. Only this device gets
    // values; the laptop keeps the defaults.
    phone.articulationValues = {{"lid", 0.3}, {"stand", 0.1}};
    SceneDeviceInstance laptop = SceneDeviceInstance::workspaceDefault();
    laptop.id = "laptop";
    // Devices are applied to the document that already contains the camera, so the returned
    // document carries both.
    return SceneDeviceProjection::applying({phone, laptop}, document);
}

// The two states differ only in field of view, 40 to 60. The times are stored as given, without a
// check here, so tests can also build clips that a projection must reject.
inline SceneCameraAnimationClip cameraClip(std::string id, double start, double end) {
    SceneCameraAnimationClip clip;
    clip.id = std::move(id);
    clip.targetCameraID = cameraID();
    clip.name = "Move";
    clip.startTime = start;
    clip.endTime = end;
    clip.startState = cameraState(40);
    clip.endState = cameraState(60);
    clip.motionPayload.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceTransformAnimationClip transformClip(std::string id, double start, double end,
                                                       std::string target = "phone") {
    SceneDeviceTransformAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = std::move(target);
    clip.name = "Slide";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    // Only the end position is moved; the start transform keeps its default.
    clip.endTransform.position.x = 2;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceScreenScrollAnimationClip scrollClip(std::string id, double start, double end,
                                                       std::string slot = "primary") {
    SceneDeviceScreenScrollAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = "phone";
    clip.screenSlotID = std::move(slot);
    clip.name = "Scroll";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    // The scroll runs over the full range from 0 to 1. Keyframes stay unset, which this clip kind
    // writes as an explicit null.
    clip.startVerticalProgress = 0;
    clip.endVerticalProgress = 1;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

inline SceneDeviceArticulationAnimationClip articulationClip(std::string id, double start,
                                                             double end, double from, double to,
                                                             std::string articulation = "lid") {
    SceneDeviceArticulationAnimationClip clip;
    clip.id = std::move(id);
    clip.targetInstanceID = "phone";
    clip.articulationID = std::move(articulation);
    clip.name = "Open";
    clip.startTimeSeconds = start;
    clip.endTimeSeconds = end;
    clip.startValue = from;
    clip.endValue = to;
    clip.timing = SceneMotionTiming::linear();
    return clip;
}

// Runs `action` and returns the SceneDomainFailure it throws; fails the test when none is thrown.
template <typename Action>
SceneDomainFailure domainFailure(Action action) {
    // Only SceneDomainFailure is caught. Another exception type leaves the helper and is reported
    // by the test framework as an unexpected exception.
    try {
        action();
    } catch (const SceneDomainFailure& failure) {
        return failure;
    }
    // ADD_FAILURE records the failure and carries on, whereas FAIL would need a function returning
    // void. The value below exists only so that the caller still gets a result.
    ADD_FAILURE() << "no SceneDomainFailure thrown";
    return SceneDomainFailure(SceneDomainFailure::Code::internalError, "none", false, false);
}

}  // namespace mirel::scene::cliptest

namespace mirel::scene::cliptest {

// The object with one member set (or removed when `value` is absent).
inline JSONValue with(const JSONValue& object, const std::string& key,
                      std::optional<JSONValue> value) {
    // Works on a copy of the members, so the object passed in stays as it was. The argument must
    // be a JSON object, because the pointer is dereferenced without a check.
    JSONObject members = *object.object();
    // An absent value removes the key, while a default-constructed JSONValue is still stored as a
    // member. Tests use the two forms to tell a missing key from an empty one.
    if (value) {
        members.set(key, *value);
    } else {
        members.erase(key);
    }
    return JSONValue(std::move(members));
}

}  // namespace mirel::scene::cliptest

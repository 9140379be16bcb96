/*
 * Converts the motion part of a camera clip to and from JSON, including the text form of the
 * rotation interpolation. The schema version and timing are required, while the other members are
 * optional and stay absent through a read and a write. That matters to callers, since an absent
 * jump cut flag means something different from a false one.
 */
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayload.h"

#include <string>

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
// Both directions of the conversion share these texts; changing one would make documents that
// already contain it fail to read.
constexpr std::string_view kShortestQuaternion = "shortest_quaternion";
constexpr std::string_view kAuthoredEulerTurns = "authored_euler_turns";
}  // namespace

std::string_view toString(SceneCameraRotationInterpolation interpolation) {
    // Whatever is not shortestQuaternion gets the second text, so a new enumerator needs its own
    // branch here and in the reverse function.
    return interpolation == SceneCameraRotationInterpolation::shortestQuaternion
               ? kShortestQuaternion
               : kAuthoredEulerTurns;
}

std::optional<SceneCameraRotationInterpolation> sceneCameraRotationInterpolationFromString(
    std::string_view text) {
    if (text == kShortestQuaternion) {
        return SceneCameraRotationInterpolation::shortestQuaternion;
    }
    if (text == kAuthoredEulerTurns) {
        return SceneCameraRotationInterpolation::authoredEulerTurns;
    }
    return std::nullopt;
}

SceneCameraMotionPayload SceneCameraMotionPayload::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneCameraMotionPayload payload;
    // The version is kept as read and not checked here; the clip compares it with 3 to decide
    // whether keyframes count.
    payload.schemaVersion = reader.int64("schemaVersion");
    payload.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    if (const auto text = reader.optionalString("rotationInterpolation")) {
        payload.rotationInterpolation = sceneCameraRotationInterpolationFromString(*text);
        // An absent member skips this block and leaves the field empty, but text that matches
        // neither known form is an error and is not treated as absent.
        if (!payload.rotationInterpolation) {
            throw JSONDecodingFailure(
                JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("rotationInterpolation"),
                "Cannot initialize SceneCameraRotationInterpolation from invalid String value " +
                    *text);
        }
    }
    payload.keyframes = readOptionalClipArray<SceneCameraMotionKeyframe>(
        reader, "keyframes", [](const JSONValue& element, const JSONCodingPath& elementPath) {
            return SceneCameraMotionKeyframe::fromJSON(element, elementPath);
        });
    if (const JSONValue* preset = reader.optionalValue("easingPreset")) {
        payload.easingPreset =
            sceneCameraAnimationEasingPresetFromJSON(*preset, reader.pathFor("easingPreset"));
    }
    payload.jumpCut = reader.optionalBoolean("jumpCut");
    return payload;
}

JSONValue SceneCameraMotionPayload::toJSON() const {
    JSONObject object{{"schemaVersion", jsonInteger(schemaVersion)}, {"timing", timing.toJSON()}};
    if (rotationInterpolation) {
        object.set("rotationInterpolation", std::string(toString(*rotationInterpolation)));
    }
    // Tests presence, not size, so an empty list is written as an empty array and stays distinct
    // from no list.
    if (keyframes) {
        JSONArray array;
        array.reserve(keyframes->size());
        for (const auto& keyframe : *keyframes) {
            array.push_back(keyframe.toJSON());
        }
        object.set("keyframes", JSONValue(std::move(array)));
    }
    if (easingPreset) {
        // Unqualified, toJSON would find this member function and not the one for presets.
        object.set("easingPreset", scene::toJSON(*easingPreset));
    }
    if (jumpCut) {
        object.set("jumpCut", *jumpCut);
    }
    return JSONValue(std::move(object));
}

}  // namespace mirel::scene

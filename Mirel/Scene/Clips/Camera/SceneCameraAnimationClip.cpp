/*
 * Reads and writes camera clips as JSON and keeps the three places that describe a clip's easing
 * in agreement: the stored preset, the timings and the jump cut flag. Queries go through
 * authoredTimings, which picks either the keyframe timings or the payload's single one. Edits go
 * through setEveryTiming, which uses the same test for keyframed motion, so a query after an edit
 * sees the timing just written.
 */
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

#include <algorithm>

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

SceneDirectionalLabelPosition labelsPosition(const JSONRecordReader& reader, std::string_view key) {
    const JSONValue* value = reader.optionalValue(key);
    if (value == nullptr) {
        return {};
    }
    return SceneDirectionalLabelPosition::fromJSON(*value, reader.pathFor(key));
}

// Keyframes count only under schema 3 and when there is at least one; schema 2 with keyframes, or
// schema 3 with an empty list, falls back to the payload's own timing.
bool hasKeyframedMotion(const SceneCameraMotionPayload& payload) {
    return payload.schemaVersion == 3 && payload.keyframes && !payload.keyframes->empty();
}

void setEveryTiming(SceneCameraMotionPayload& payload, const SceneMotionTiming& timing) {
    // The payload's timing is set for keyframed clips too, so it matches the keyframes if they are
    // later removed.
    payload.timing = timing;
    if (hasKeyframedMotion(payload)) {
        for (auto& keyframe : *payload.keyframes) {
            keyframe.timing = timing;
        }
    }
}

}  // namespace

SceneCameraAnimationClip SceneCameraAnimationClip::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    const std::string kind = reader.string("kind");
    const std::int64_t version = reader.int64("schemaVersion");
    // Checked before the other members are read, so an unsupported clip fails with this error and
    // not with one about a member it lacks.
    if (kind != kKind || version != 1) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("schemaVersion"),
                                  "Unsupported camera animation clip.");
    }
    SceneCameraAnimationClip clip;
    clip.id = reader.string("id");
    clip.targetCameraID = reader.string("targetCameraID");
    clip.name = reader.string("name");
    clip.startTime = reader.number("startTime");
    clip.endTime = reader.number("endTime");
    clip.startState =
        SceneCameraSettings::fromJSON(reader.value("startState"), reader.pathFor("startState"));
    clip.endState =
        SceneCameraSettings::fromJSON(reader.value("endState"), reader.pathFor("endState"));
    clip.startLabelsPosition = labelsPosition(reader, "startLabelsPosition");
    clip.endLabelsPosition = labelsPosition(reader, "endLabelsPosition");
    clip.motionPayload = SceneCameraMotionPayload::fromJSON(reader.value("motionPayload"),
                                                            reader.pathFor("motionPayload"));
    clip.sourcePresetID = reader.optionalString("sourcePresetID");
    return clip;
}

JSONValue SceneCameraAnimationClip::toJSON() const {
    JSONObject object{{"kind", kKind},
                      {"schemaVersion", 1},
                      {"id", id},
                      {"targetCameraID", targetCameraID},
                      {"name", name},
                      {"startTime", startTime},
                      {"endTime", endTime},
                      {"startState", startState.toJSON()},
                      {"endState", endState.toJSON()},
                      {"startLabelsPosition", startLabelsPosition.toJSON()},
                      {"endLabelsPosition", endLabelsPosition.toJSON()},
                      {"motionPayload", motionPayload.toJSON()}};
    if (sourcePresetID) {
        object.set("sourcePresetID", *sourcePresetID);
    }
    return JSONValue(std::move(object));
}

std::vector<SceneMotionTiming> SceneCameraAnimationClip::authoredTimings() const {
    if (!hasKeyframedMotion(motionPayload)) {
        return {motionPayload.timing};
    }
    std::vector<SceneMotionTiming> timings;
    timings.reserve(motionPayload.keyframes->size());
    for (const auto& keyframe : *motionPayload.keyframes) {
        timings.push_back(keyframe.timing);
    }
    return timings;
}

std::optional<SceneCameraAnimationEasingPreset> SceneCameraAnimationClip::resolvedEasingPreset()
    const {
    const std::vector<SceneMotionTiming> timings = authoredTimings();
    // The qualifier is needed because the unqualified name would find this member function, which
    // takes no arguments.
    return scene::resolvedEasingPreset(motionPayload.easingPreset, timings);
}

bool SceneCameraAnimationClip::isJumpCut() const {
    // A stored flag outranks the timings: false gives false even when every timing is a jump cut.
    if (motionPayload.jumpCut) {
        return *motionPayload.jumpCut;
    }
    const std::vector<SceneMotionTiming> timings = authoredTimings();
    // authoredTimings returns at least one timing, so all_of is never true merely for want of
    // elements. Two jump cuts and one curve give false.
    return std::all_of(timings.begin(), timings.end(), [](const SceneMotionTiming& timing) {
        return timing.kind() == SceneMotionTiming::Kind::jumpCut;
    });
}

void SceneCameraAnimationClip::applyEasingPreset(SceneCameraAnimationEasingPreset preset) {
    motionPayload.easingPreset = preset;
    setEveryTiming(motionPayload, timing(preset));
    // Other presets write false here, so a true left by an earlier jump preset does not survive
    // the change.
    motionPayload.jumpCut = preset == SceneCameraAnimationEasingPreset::jump;
}

void SceneCameraAnimationClip::setJumpCutEnabled(bool enabled) {
    if (enabled) {
        // This overwrites the timings and keeps no copy, so switching off afterwards gives the
        // default curve and not the earlier one.
        applyEasingPreset(SceneCameraAnimationEasingPreset::jump);
        return;
    }
    const std::vector<SceneMotionTiming> timings = authoredTimings();
    const bool everyTimingIsJumpCut =
        std::all_of(timings.begin(), timings.end(), [](const SceneMotionTiming& timing) {
            return timing.kind() == SceneMotionTiming::Kind::jumpCut;
        });
    // The flag itself is not consulted: a clip with the flag true but curves that do not resolve
    // to the jump preset keeps those curves.
    if (everyTimingIsJumpCut || resolvedEasingPreset() == SceneCameraAnimationEasingPreset::jump) {
        motionPayload.easingPreset = SceneCameraAnimationEasingPreset::defaultCurve;
        setEveryTiming(motionPayload, SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1));
    }
    // An explicit false settles isJumpCut at once, whereas an absent flag would send it back to
    // the timings.
    motionPayload.jumpCut = false;
}

}  // namespace mirel::scene

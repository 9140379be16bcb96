#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

SceneDeviceArticulationKeyframe SceneDeviceArticulationKeyframe::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceArticulationKeyframe keyframe;
    keyframe.relativeTime = reader.number("relativeTime");
    keyframe.value = reader.number("value");
    keyframe.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    return keyframe;
}

JSONValue SceneDeviceArticulationKeyframe::toJSON() const {
    return JSONValue(
        JSONObject{{"relativeTime", relativeTime}, {"value", value}, {"timing", timing.toJSON()}});
}

SceneDeviceArticulationAnimationClip SceneDeviceArticulationAnimationClip::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    requireClipKindAndVersion(reader, kKind, "Unsupported device articulation clip.");
    SceneDeviceArticulationAnimationClip clip;
    clip.id = reader.string("id");
    clip.targetInstanceID = reader.string("targetInstanceID");
    clip.articulationID = reader.string("articulationID");
    clip.name = reader.string("name");
    clip.startTimeSeconds = reader.number("startTimeSeconds");
    clip.endTimeSeconds = reader.number("endTimeSeconds");
    clip.startValue = reader.number("startValue");
    clip.endValue = reader.number("endValue");
    clip.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    clip.keyframes = readOptionalClipArray<SceneDeviceArticulationKeyframe>(
        reader, "keyframes", [](const JSONValue& element, const JSONCodingPath& elementPath) {
            return SceneDeviceArticulationKeyframe::fromJSON(element, elementPath);
        });
    return clip;
}

JSONValue SceneDeviceArticulationAnimationClip::toJSON() const {
    JSONValue keyframesJSON;
    if (keyframes) {
        JSONArray array;
        array.reserve(keyframes->size());
        for (const auto& keyframe : *keyframes) {
            array.push_back(keyframe.toJSON());
        }
        keyframesJSON = JSONValue(std::move(array));
    }
    return JSONValue(JSONObject{{"kind", kKind},
                                {"schemaVersion", 1},
                                {"id", id},
                                {"targetInstanceID", targetInstanceID},
                                {"articulationID", articulationID},
                                {"name", name},
                                {"startTimeSeconds", startTimeSeconds},
                                {"endTimeSeconds", endTimeSeconds},
                                {"startValue", startValue},
                                {"endValue", endValue},
                                {"timing", timing.toJSON()},
                                {"keyframes", std::move(keyframesJSON)}});
}

}  // namespace mirel::scene

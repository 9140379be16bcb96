#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

SceneDeviceScreenScrollKeyframe SceneDeviceScreenScrollKeyframe::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScreenScrollKeyframe keyframe;
    keyframe.relativeTime = reader.number("relativeTime");
    keyframe.verticalProgress = reader.number("verticalProgress");
    keyframe.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    return keyframe;
}

JSONValue SceneDeviceScreenScrollKeyframe::toJSON() const {
    return JSONValue(JSONObject{{"relativeTime", relativeTime},
                                {"verticalProgress", verticalProgress},
                                {"timing", timing.toJSON()}});
}

SceneDeviceScreenScrollAnimationClip SceneDeviceScreenScrollAnimationClip::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    requireClipKindAndVersion(reader, kKind, "Unsupported device screen-scroll clip.");
    SceneDeviceScreenScrollAnimationClip clip;
    clip.id = reader.string("id");
    clip.targetInstanceID = reader.string("targetInstanceID");
    clip.screenSlotID = reader.string("screenSlotID");
    clip.name = reader.string("name");
    clip.startTimeSeconds = reader.number("startTimeSeconds");
    clip.endTimeSeconds = reader.number("endTimeSeconds");
    clip.startVerticalProgress = reader.number("startVerticalProgress");
    clip.endVerticalProgress = reader.number("endVerticalProgress");
    clip.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    clip.keyframes = readOptionalClipArray<SceneDeviceScreenScrollKeyframe>(
        reader, "keyframes", [](const JSONValue& element, const JSONCodingPath& elementPath) {
            return SceneDeviceScreenScrollKeyframe::fromJSON(element, elementPath);
        });
    return clip;
}

JSONValue SceneDeviceScreenScrollAnimationClip::toJSON() const {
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
                                {"screenSlotID", screenSlotID},
                                {"name", name},
                                {"startTimeSeconds", startTimeSeconds},
                                {"endTimeSeconds", endTimeSeconds},
                                {"startVerticalProgress", startVerticalProgress},
                                {"endVerticalProgress", endVerticalProgress},
                                {"timing", timing.toJSON()},
                                {"keyframes", std::move(keyframesJSON)}});
}

}  // namespace mirel::scene

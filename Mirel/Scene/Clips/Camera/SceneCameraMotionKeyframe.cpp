/*
 * Converts one camera keyframe to and from JSON, leaving the nested settings, labels position and
 * timing to their own types and handing each the path of its member so that a failure can name
 * where it occurred.
 */
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionKeyframe.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

SceneCameraMotionKeyframe SceneCameraMotionKeyframe::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneCameraMotionKeyframe keyframe;
    // A fraction, not seconds: 0.25 in a clip running from 2 s to 6 s lies at 3 s.
    keyframe.relativeTime = reader.number("relativeTime");
    keyframe.settings =
        SceneCameraSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    keyframe.labelsPosition = SceneDirectionalLabelPosition::fromJSON(
        reader.value("labelsPosition"), reader.pathFor("labelsPosition"));
    keyframe.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    return keyframe;
}

JSONValue SceneCameraMotionKeyframe::toJSON() const {
    return JSONValue(JSONObject{{"relativeTime", relativeTime},
                                {"settings", settings.toJSON()},
                                {"labelsPosition", labelsPosition.toJSON()},
                                {"timing", timing.toJSON()}});
}

}  // namespace mirel::scene

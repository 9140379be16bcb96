/*
 * Converts a device transform clip to and from its JSON record. Reading checks the kind and
 * version first, then takes each field by key and hands the nested path to the transform and
 * timing readers; writing emits the same keys.
 */
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"

#include "Mirel/Scene/Clips/SceneClipJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

SceneDeviceTransformAnimationClip SceneDeviceTransformAnimationClip::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    // Runs before any field is read, so a record of another kind fails with this message and not
    // over some field it lacks.
    requireClipKindAndVersion(reader, kKind, "Unsupported device transform animation clip.");
    SceneDeviceTransformAnimationClip clip;
    clip.id = reader.string("id");
    clip.targetInstanceID = reader.string("targetInstanceID");
    clip.name = reader.string("name");
    // The times are taken as stored; their order and snapping are left to the validator.
    clip.startTimeSeconds = reader.number("startTimeSeconds");
    clip.endTimeSeconds = reader.number("endTimeSeconds");
    clip.startTransform = SceneDeviceTransform::fromJSON(reader.value("startTransform"),
                                                         reader.pathFor("startTransform"));
    clip.endTransform = SceneDeviceTransform::fromJSON(reader.value("endTransform"),
                                                       reader.pathFor("endTransform"));
    clip.timing = SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"));
    return clip;
}

// The version is written as a literal, so it has to stay one that requireClipKindAndVersion
// accepts, or fromJSON could not read this output.
JSONValue SceneDeviceTransformAnimationClip::toJSON() const {
    return JSONValue(JSONObject{{"kind", kKind},
                                {"schemaVersion", 1},
                                {"id", id},
                                {"targetInstanceID", targetInstanceID},
                                {"name", name},
                                {"startTimeSeconds", startTimeSeconds},
                                {"endTimeSeconds", endTimeSeconds},
                                {"startTransform", startTransform.toJSON()},
                                {"endTransform", endTransform.toJSON()},
                                {"timing", timing.toJSON()}});
}

}  // namespace mirel::scene

/*
 * Converts preset keyframes, definitions and summaries to and from JSON, and derives a preset's
 * motion duration, summary and list order. Reading goes through a JSONRecordReader that knows its
 * coding path, and nested values get an extended path so that a failure can say where it happened.
 * The keys are spelled out once in fromJSON and again in toJSON, so a key has to change in both
 * for a round trip to hold.
 */
#include "Mirel/Timeline/Presets/CameraMotionPresetDefinition.h"

#include <algorithm>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::timeline {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

CameraMotionPresetKeyframe CameraMotionPresetKeyframe::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The values fill the struct by position, in the order its fields are declared, so reordering
    // the fields without this list would mix up the two numbers unnoticed. Two keys differ from
    // their fields: "cameraWorldPosition" fills the rig-local position and "orbitRotationDegrees"
    // the Euler angles.
    return {reader.number("duration"),
            scene::SceneCameraSettings::Vector3::fromJSON(reader.value("cameraWorldPosition"),
                                                          reader.pathFor("cameraWorldPosition")),
            scene::SceneCameraSettings::EulerAngles::fromJSON(
                reader.value("orbitRotationDegrees"), reader.pathFor("orbitRotationDegrees")),
            reader.number("focusDistance"),
            scene::SceneMotionTiming::fromJSON(reader.value("timing"), reader.pathFor("timing"))};
}

JSONValue CameraMotionPresetKeyframe::toJSON() const {
    return JSONObject{{"duration", outgoingDuration},
                      {"cameraWorldPosition", rigLocalPositionSceneUnits.toJSON()},
                      {"orbitRotationDegrees", rigEulerDegrees.toJSON()},
                      {"focusDistance", focusDistanceSceneUnits},
                      {"timing", outgoingTiming.toJSON()}};
}

CameraMotionPresetDefinition CameraMotionPresetDefinition::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Filled by position: nine of the ten values are strings, so a swapped pair would still
    // compile. The keyframes start empty and are appended below.
    CameraMotionPresetDefinition definition{reader.string("id"),
                                            reader.string("nameLocalizationKey"),
                                            reader.string("descriptionLocalizationKey"),
                                            reader.int64("displayOrder"),
                                            reader.string("previewPath"),
                                            reader.string("previewSHA256"),
                                            reader.string("previewMoviePath"),
                                            reader.string("previewMovieSHA256"),
                                            reader.string("sourceArchiveName"),
                                            reader.string("sourceArchiveSHA256"),
                                            {}};
    // The elements share the array's own path, without an index, so a decoding failure points at
    // "keyframes" and not at the keyframe concerned.
    const JSONCodingPath keyframesPath = reader.pathFor("keyframes");
    // An empty array decodes without complaint; inserting such a preset is what fails later.
    for (const JSONValue& keyframe : reader.array("keyframes")) {
        definition.keyframes.push_back(
            CameraMotionPresetKeyframe::fromJSON(keyframe, keyframesPath));
    }
    return definition;
}

JSONValue CameraMotionPresetDefinition::toJSON() const {
    JSONArray frames;
    for (const CameraMotionPresetKeyframe& keyframe : keyframes) {
        frames.push_back(keyframe.toJSON());
    }
    return JSONObject{{"id", id},
                      {"nameLocalizationKey", nameLocalizationKey},
                      {"descriptionLocalizationKey", descriptionLocalizationKey},
                      {"displayOrder", scene::jsonInteger(displayOrder)},
                      {"previewPath", previewPath},
                      {"previewSHA256", previewSHA256},
                      {"previewMoviePath", previewMoviePath},
                      {"previewMovieSHA256", previewMovieSHA256},
                      {"sourceArchiveName", sourceArchiveName},
                      {"sourceArchiveSHA256", sourceArchiveSHA256},
                      {"keyframes", std::move(frames)}};
}

double CameraMotionPresetDefinition::motionDuration() const {
    double total = 0;
    // Written as index + 1 < size because size() - 1 would wrap around for an empty list.
    // Durations 1, 2 and 5 give 3; a single keyframe or none gives 0.
    for (std::size_t index = 0; index + 1 < keyframes.size(); ++index) {
        total += keyframes[index].outgoingDuration;
    }
    return total;
}

CameraMotionPresetSummary CameraMotionPresetSummary::from(
    const CameraMotionPresetDefinition& definition) {
    const double motion = definition.motionDuration();
    // A motion of 2 s gives an insertion of 2.3 s. Neither figure is rounded to frames here, while
    // the inserted clips are, so their length can differ slightly.
    return {definition.id,
            definition.nameLocalizationKey,
            definition.descriptionLocalizationKey,
            definition.displayOrder,
            motion,
            motion + kTransitionDuration};
}

CameraMotionPresetSummary CameraMotionPresetSummary::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Both durations are taken as stored; nothing is recomputed from the other fields.
    return {reader.string("id"),
            reader.string("nameLocalizationKey"),
            reader.string("descriptionLocalizationKey"),
            reader.int64("displayOrder"),
            reader.number("motionDuration"),
            reader.number("insertionDuration")};
}

JSONValue CameraMotionPresetSummary::toJSON() const {
    return JSONObject{{"id", id},
                      {"nameLocalizationKey", nameLocalizationKey},
                      {"descriptionLocalizationKey", descriptionLocalizationKey},
                      {"displayOrder", scene::jsonInteger(displayOrder)},
                      {"motionDuration", motionDuration},
                      {"insertionDuration", insertionDuration}};
}

template <typename Preset>
void sortByDisplayOrder(std::vector<Preset>& presets) {
    // Identifiers compare by plain string order, with no locale. Entries (2, "b"), (1, "z"), (2,
    // "a") come out as "z", "a", "b"; stability matters just for entries equal in both fields.
    std::stable_sort(presets.begin(), presets.end(), [](const Preset& a, const Preset& b) {
        return a.displayOrder != b.displayOrder ? a.displayOrder < b.displayOrder : a.id < b.id;
    });
}

// The template's body lives in this source file, so other files can link only against the
// instantiations named here. Sorting another preset type needs its own line.
template void sortByDisplayOrder(std::vector<CameraMotionPresetDefinition>&);
template void sortByDisplayOrder(std::vector<CameraMotionPresetSummary>&);

}  // namespace mirel::timeline

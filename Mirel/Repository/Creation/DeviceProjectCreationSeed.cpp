#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::repository {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

namespace {

template <typename Clip>
void setClipsIfAny(JSONObject& object, const char* key, const std::vector<Clip>& clips) {
    if (clips.empty()) {
        return;
    }
    JSONArray encoded;
    for (const Clip& clip : clips) {
        encoded.push_back(clip.toJSON());
    }
    object.set(key, JSONValue(std::move(encoded)));
}

template <typename Clip>
std::vector<Clip> clipsIfAny(const scene::JSONRecordReader& reader, const char* key) {
    std::vector<Clip> clips;
    if (const auto* array = reader.optionalArray(key)) {
        for (const auto& clip : *array)
            clips.push_back(Clip::fromJSON(clip, reader.pathFor(key)));
    }
    return clips;
}

}  // namespace

DeviceProjectCreationSeed DeviceProjectCreationSeed::fromJSON(const JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    DeviceProjectCreationSeed seed;
    seed.canvas =
        scene::SceneDocument::Canvas::fromJSON(reader.value("canvas"), reader.pathFor("canvas"));
    seed.authoredCamera = scene::SceneCameraSettings::fromJSON(reader.value("authoredCamera"),
                                                               reader.pathFor("authoredCamera"));
    if (reader.members().contains("cameraAnimations")) {
        seed.cameraAnimations =
            clipsIfAny<scene::SceneCameraAnimationClip>(reader, "cameraAnimations");
    } else if (const auto* legacy = reader.optionalValue("cameraAnimation")) {
        seed.cameraAnimations.push_back(
            scene::SceneCameraAnimationClip::fromJSON(*legacy, reader.pathFor("cameraAnimation")));
    }
    if (const auto* transform = reader.optionalValue("primaryDeviceTransform")) {
        seed.primaryDeviceTransform = scene::SceneDeviceTransform::fromJSON(*transform);
    }
    if (const auto* background = reader.optionalValue("background")) {
        seed.background = scene::SceneBackgroundSettings::fromJSON(*background);
    }
    if (const auto* environment = reader.optionalValue("environment")) {
        seed.environment = scene::SceneEnvironmentSettings::fromJSON(*environment);
    }
    if (const auto* appearance = reader.optionalValue("deviceAppearance")) {
        seed.deviceAppearance = scene::SceneDeviceAppearanceSettings::fromJSON(*appearance);
    }
    if (const auto* values = reader.optionalValue("deviceArticulationValues")) {
        const scene::JSONRecordReader map(*values, reader.pathFor("deviceArticulationValues"));
        for (const auto& [key, number] : map.members()) {
            seed.deviceArticulationValues[key] = map.number(key);
        }
    }
    seed.deviceArticulationAnimations = clipsIfAny<scene::SceneDeviceArticulationAnimationClip>(
        reader, "deviceArticulationAnimations");
    seed.deviceScreenScrollAnimations = clipsIfAny<scene::SceneDeviceScreenScrollAnimationClip>(
        reader, "deviceScreenScrollAnimations");
    return seed;
}

JSONValue DeviceProjectCreationSeed::toJSON() const {
    JSONObject object;
    object.set("canvas", canvas.toJSON());
    object.set("authoredCamera", authoredCamera.toJSON());
    setClipsIfAny(object, "cameraAnimations", cameraAnimations);
    if (primaryDeviceTransform) {
        object.set("primaryDeviceTransform", primaryDeviceTransform->toJSON());
    }
    if (background) {
        object.set("background", background->toJSON());
    }
    if (environment) {
        object.set("environment", environment->toJSON());
    }
    if (deviceAppearance) {
        object.set("deviceAppearance", deviceAppearance->toJSON());
    }
    if (!deviceArticulationValues.empty()) {
        JSONObject values;
        for (const auto& [articulationID, value] : deviceArticulationValues) {
            values.set(articulationID, JSONValue(value));
        }
        object.set("deviceArticulationValues", JSONValue(std::move(values)));
    }
    setClipsIfAny(object, "deviceArticulationAnimations", deviceArticulationAnimations);
    setClipsIfAny(object, "deviceScreenScrollAnimations", deviceScreenScrollAnimations);
    return JSONValue(std::move(object));
}

}  // namespace mirel::repository

/*
 * Turns a creation seed into one JSON object, which the project creator puts into the identity it
 * fingerprints for a request. A renamed key, or an empty list written out, would therefore change
 * the identity of a request that is otherwise the same.
 */
#include "Mirel/Repository/Creation/DeviceProjectCreationSeed.h"

namespace mirel::repository {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;

namespace {

template <typename Clip>
void setClipsIfAny(JSONObject& object, const char* key, const std::vector<Clip>& clips) {
    // Leaving the key out, rather than writing an empty array, keeps "no clips" to a single
    // encoding.
    if (clips.empty()) {
        return;
    }
    JSONArray encoded;
    for (const Clip& clip : clips) {
        encoded.push_back(clip.toJSON());
    }
    object.set(key, JSONValue(std::move(encoded)));
}

}  // namespace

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
        // The map iterates by ascending key, so the order in which values were added never shows:
        // "lid" then "hinge" is still set as "hinge", "lid".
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

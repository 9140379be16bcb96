/*
 * Turns a resolved catalog choice into a scene instance and converts it to and from JSON. An
 * absent variant or colour stays absent on each of these paths and is never replaced by an empty
 * string.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

// Identifier and placement come from the caller, the catalog choice from this object. Fields not
// assigned here keep the defaults of a new instance.
SceneDeviceInstance SceneDeviceResolvedSelection::device(
    const std::string& instanceID, const SceneDeviceTransform& transform) const {
    SceneDeviceInstance instance;
    instance.id = instanceID;
    instance.deviceID = deviceID;
    instance.variantID = variantID;
    instance.colorID = colorID;
    instance.transform = transform;
    return instance;
}

SceneDeviceResolvedSelection SceneDeviceResolvedSelection::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDeviceResolvedSelection selection;
    selection.deviceID = reader.string(kDeviceIDKey);
    selection.variantID = reader.optionalString(kVariantIDKey);
    selection.colorID = reader.optionalString(kColorIDKey);
    return selection;
}

JSONValue SceneDeviceResolvedSelection::toJSON() const {
    // The device identifier is written unconditionally, since reading requires it; the two
    // optional keys follow just when they hold a value.
    JSONObject object{{std::string(kDeviceIDKey), JSONValue(deviceID)}};
    if (variantID) {
        object.set(std::string(kVariantIDKey), JSONValue(*variantID));
    }
    if (colorID) {
        object.set(std::string(kColorIDKey), JSONValue(*colorID));
    }
    return object;
}

}  // namespace mirel::scene

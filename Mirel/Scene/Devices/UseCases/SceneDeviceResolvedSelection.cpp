#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kDeviceIDKey = "deviceID";
constexpr std::string_view kVariantIDKey = "variantID";
constexpr std::string_view kColorIDKey = "colorID";
}  // namespace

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

/*
 * Reduces a scene device to the values a mutation result reports and converts that summary to and
 * from JSON. Building a summary copies the instance's data, so later changes to either one do not
 * reach the other.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceSummary.h"

#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

SceneDeviceSummary SceneDeviceSummary::of(const SceneDeviceInstance& instance) {
    SceneDeviceSummary summary;
    summary.id = instance.id;
    summary.deviceID = instance.deviceID;
    summary.variantID = instance.variantID;
    summary.colorID = instance.colorID;
    summary.transform = instance.transform;
    // Extension fields sit on the transform and separately on its position, rotation and scale, so
    // each of the four must be cleared. Clearing happens on the summary's copy and leaves the
    // instance untouched.
    summary.transform.extensionFields = {};
    summary.transform.position.extensionFields = {};
    summary.transform.rotation.extensionFields = {};
    summary.transform.scale.extensionFields = {};
    summary.articulationValues = instance.articulationValues;
    return summary;
}

SceneDeviceSummary SceneDeviceSummary::fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDeviceSummary summary;
    summary.id = reader.string(kIDKey);
    summary.deviceID = reader.string(kDeviceIDKey);
    summary.variantID = reader.optionalString(kVariantIDKey);
    summary.colorID = reader.optionalString(kColorIDKey);
    // The transform is required, and its own path is passed down so that a failure inside it
    // points to the nested key.
    summary.transform =
        SceneDeviceTransform::fromJSON(reader.value(kTransformKey), reader.pathFor(kTransformKey));
    if (const auto values = reader.optionalObject(kArticulationValuesKey)) {
        for (const auto& [key, number] : values->members()) {
            // Each number is decoded with the path of its own key. Should a key repeat, emplace
            // keeps the value met first.
            summary.articulationValues.emplace(key, decodeJSONDouble(number, values->pathFor(key)));
        }
    }
    return summary;
}

JSONValue SceneDeviceSummary::toJSON() const {
    JSONObject values;
    // The map iterates in key order, so the values are added in the same order whatever the order
    // of insertion.
    for (const auto& [key, number] : articulationValues) {
        values.set(key, JSONValue(number));
    }
    JSONObject object;
    object.set(std::string(kIDKey), JSONValue(id));
    object.set(std::string(kDeviceIDKey), JSONValue(deviceID));
    if (variantID) {
        object.set(std::string(kVariantIDKey), JSONValue(*variantID));
    }
    if (colorID) {
        object.set(std::string(kColorIDKey), JSONValue(*colorID));
    }
    object.set(std::string(kTransformKey), transform.toJSON());
    // Written even when there are no values, as an empty object, unlike the variant and the
    // colour.
    object.set(std::string(kArticulationValuesKey), JSONValue(std::move(values)));
    return object;
}

}  // namespace mirel::scene

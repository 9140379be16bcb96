/*
 * Converts a request to swap a device's catalog model to and from JSON. The target instance and
 * the new device are required, while variant and colour may be left open.
 */
#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

ReplaceSceneDeviceIntentRequest ReplaceSceneDeviceIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ReplaceSceneDeviceIntentRequest request;
    readSceneMutationRequestFields(reader, request);
    request.targetInstanceID = reader.string("targetInstanceID");
    request.deviceID = reader.string("deviceID");
    // Unset is kept apart from an empty string: an unset variant lets the catalog lookup pick the
    // device's default, whereas any string that is present counts as an explicit choice.
    request.variantID = reader.optionalString("variantID");
    request.colorID = reader.optionalString("colorID");
    return request;
}

JSONValue ReplaceSceneDeviceIntentRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("targetInstanceID", JSONValue(targetInstanceID));
    object.set("deviceID", JSONValue(deviceID));
    if (variantID) {
        object.set("variantID", JSONValue(*variantID));
    }
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    return object;
}

}  // namespace mirel::scene

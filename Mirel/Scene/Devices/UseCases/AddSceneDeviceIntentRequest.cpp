/*
 * Converts the request to add a device to and from JSON, writing the optional choices only when
 * they are set.
 */
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

AddSceneDeviceIntentRequest AddSceneDeviceIntentRequest::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    AddSceneDeviceIntentRequest request;
    readSceneMutationRequestFields(reader, request);
    request.deviceID = reader.string("deviceID");
    request.variantID = reader.optionalString("variantID");
    request.colorID = reader.optionalString("colorID");
    // The layout member is not read here and stays empty, so a request from JSON can place the
    // device only by a transform or by the default placement.
    if (const JSONValue* stored = reader.optionalValue("transform")) {
        request.transform = SceneDeviceTransform::fromJSON(*stored, reader.pathFor("transform"));
    }
    return request;
}

JSONValue AddSceneDeviceIntentRequest::toJSON() const {
    // Since layout is not written either, a request that has one does not compare equal after a
    // round trip.
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("deviceID", JSONValue(deviceID));
    if (variantID) {
        object.set("variantID", JSONValue(*variantID));
    }
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

}  // namespace mirel::scene

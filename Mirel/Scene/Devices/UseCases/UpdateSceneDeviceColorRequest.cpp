/*
 * Converts a colour request to and from JSON. The shared mutation fields go through one pair of
 * helpers and the device fields are handled here, so a key must be spelled the same in both
 * methods.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceColorRequest UpdateSceneDeviceColorRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceColorRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.colorID = reader.optionalString("colorID");
    return request;
}

JSONValue UpdateSceneDeviceColorRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    // Leaving the key out keeps the round trip exact: `nullopt`, the request for the default
    // colour, reads back as `nullopt`.
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    return object;
}

}  // namespace mirel::scene

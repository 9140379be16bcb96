/*
 * Converts an articulation request to and from JSON, leaving the fields shared with other scene
 * mutations to common helpers and handling the four articulation fields itself.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationRequest UpdateSceneDeviceArticulationRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.articulationID = reader.string("articulationID");
    // Any number the reader accepts is stored as it is; finiteness and the catalog's rules are
    // checked later, when the use case executes the request.
    request.value = reader.number("value");
    return request;
}

JSONValue UpdateSceneDeviceArticulationRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("articulationID", JSONValue(articulationID));
    object.set("value", JSONValue(value));
    return object;
}

}  // namespace mirel::scene

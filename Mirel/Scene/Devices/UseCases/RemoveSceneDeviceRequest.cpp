/*
 * Converts a request to delete one device to and from JSON, adding a single field of its own to
 * the fields common to scene mutations.
 */
#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

RemoveSceneDeviceRequest RemoveSceneDeviceRequest::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RemoveSceneDeviceRequest request;
    readSceneMutationRequestFields(reader, request);
    // The identifier is required, and its content is not examined here; reading checks the shape
    // of the request, not whether the instance exists.
    request.instanceID = reader.string("instanceID");
    return request;
}

JSONValue RemoveSceneDeviceRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    return object;
}

}  // namespace mirel::scene

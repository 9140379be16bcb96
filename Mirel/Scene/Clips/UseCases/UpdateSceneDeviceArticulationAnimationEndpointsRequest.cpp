/*
 * Reads and writes the endpoint update request as a JSON object. The fields shared by scene
 * mutation requests go through common helpers; the device ID and the update list are handled here,
 * under the same keys in both directions.
 */
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsRequest.h"

#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationAnimationEndpointsRequest
UpdateSceneDeviceArticulationAnimationEndpointsRequest::fromJSON(const JSONValue& value,
                                                                 const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationAnimationEndpointsRequest request;
    readSceneMutationRequestFields(reader, request);
    request.expectedDeviceID = reader.string("expectedDeviceID");
    // No count is checked at this point: an empty array decodes to an empty list, and the use case
    // validates the updates before using them.
    request.updates = decodeArticulationEndpointUpdates(reader, "updates");
    return request;
}

JSONValue UpdateSceneDeviceArticulationAnimationEndpointsRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("updates", encodeArticulationEndpointUpdates(updates));
    return object;
}

}  // namespace mirel::scene

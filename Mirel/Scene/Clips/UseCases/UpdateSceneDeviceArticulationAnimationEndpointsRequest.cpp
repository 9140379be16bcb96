#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsRequest.h"

#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationAnimationEndpointsRequest
UpdateSceneDeviceArticulationAnimationEndpointsRequest::fromJSON(const JSONValue& value,
                                                                 const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationAnimationEndpointsRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.updates = decodeArticulationEndpointUpdates(reader, "updates");
    return request;
}

JSONValue UpdateSceneDeviceArticulationAnimationEndpointsRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"updates", encodeArticulationEndpointUpdates(updates)}};
}

}  // namespace mirel::scene

#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

ApplySceneDeviceLayoutIntentRequest ApplySceneDeviceLayoutIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ApplySceneDeviceLayoutIntentRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.settings =
        SceneDeviceLayoutSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue ApplySceneDeviceLayoutIntentRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("settings", settings.toJSON());
    return object;
}

}  // namespace mirel::scene

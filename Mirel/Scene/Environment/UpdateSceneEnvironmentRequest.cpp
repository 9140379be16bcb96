#include "Mirel/Scene/Environment/UpdateSceneEnvironmentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneEnvironmentRequest UpdateSceneEnvironmentRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneEnvironmentRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.settings =
        SceneEnvironmentSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue UpdateSceneEnvironmentRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"settings", settings.toJSON()}};
}

}  // namespace mirel::scene

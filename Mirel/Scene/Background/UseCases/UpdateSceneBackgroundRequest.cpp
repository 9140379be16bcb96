#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneBackgroundRequest UpdateSceneBackgroundRequest::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneBackgroundRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.settings =
        SceneBackgroundSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue UpdateSceneBackgroundRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"settings", settings.toJSON()}};
}

}  // namespace mirel::scene

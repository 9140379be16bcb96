/*
 * Converts a label update request to and from a JSON object, using the same five keys both ways.
 * The fontsAlreadyInUse set is neither written nor read, so a decoded request starts with it
 * empty, and a request that listed fonts no longer equals itself after a round trip.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDirectionalLabelsRequest UpdateSceneDirectionalLabelsRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDirectionalLabelsRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    // The key's path goes along with the value, so a nested decoder can report a bad value by its
    // place in the whole request.
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.mutation = SceneDirectionalLabelMutation::fromJSON(reader.value("mutation"),
                                                               reader.pathFor("mutation"));
    return request;
}

JSONValue UpdateSceneDirectionalLabelsRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"mutation", mutation.toJSON()}};
}

}  // namespace mirel::scene

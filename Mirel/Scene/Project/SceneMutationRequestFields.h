#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// The four fields every scene mutation request begins with, coded under their own names:
// "projectID", "expectedRevision", "requestID" and "author", all required.
template <class Request>
void readSceneMutationRequestFields(const JSONRecordReader& reader, Request& request) {
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
}

// An object holding the four fields, for the request's own fields to be added to.
template <class Request>
JSONObject sceneMutationRequestFieldsJSON(const Request& request) {
    return JSONObject{{"projectID", JSONValue(request.projectID)},
                      {"expectedRevision", jsonInteger(request.expectedRevision)},
                      {"requestID", JSONValue(request.requestID)},
                      {"author", sceneOperationAuthorToJSON(request.author)}};
}

}  // namespace mirel::scene

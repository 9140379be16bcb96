/*
 * Converts the request and the result of a background media import to and from JSON. Both records
 * delegate their common mutation fields to shared helpers and handle only the import-specific keys
 * here. The use case also passes the request's JSON along as the intent of its transaction, so a
 * change to the keys or their text changes that intent too.
 */
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

ImportSceneBackgroundMediaRequest ImportSceneBackgroundMediaRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneBackgroundMediaRequest request;
    readSceneMutationRequestFields(reader, request);
    // The path travels as file URL text; toJSON turns it back with SceneFileURL::text.
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.destination = decodeMediaDestination(reader, "destination");
    request.kind = decodeMediaKind(reader, "kind");
    request.origin = decodeMediaOrigin(reader, "origin");
    // The nested decoder gets the path extended by its key, so a failure inside it can be located
    // from the outer record.
    request.presentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value("presentation"), reader.pathFor("presentation"));
    if (const JSONValue* playback = reader.optionalValue("videoPlayback")) {
        request.videoPlayback =
            SceneBackgroundVideoPlayback::fromJSON(*playback, reader.pathFor("videoPlayback"));
    }
    return request;
}

JSONValue ImportSceneBackgroundMediaRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("sourceURL", JSONValue(SceneFileURL::text(sourceURL)));
    object.set("destination", JSONValue(std::string(toString(destination))));
    object.set("kind", JSONValue(std::string(toString(kind))));
    object.set("origin", JSONValue(std::string(toString(origin))));
    object.set("presentation", presentation.toJSON());
    // Absent playback writes no key, which fromJSON reads back as absent, so the round trip keeps
    // the difference between none and a default.
    if (videoPlayback) {
        object.set("videoPlayback", videoPlayback->toJSON());
    }
    return object;
}

ImportSceneBackgroundMediaResult ImportSceneBackgroundMediaResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneBackgroundMediaResult result;
    // The decoder passed in lets results stored under the older "operationID" key still be read.
    readSceneMutationResultFields(reader, result, decodeRequestIDOrOperationID);
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    result.destination = decodeMediaDestination(reader, "destination");
    readImportedCopyFields(reader, result);
    return result;
}

JSONValue ImportSceneBackgroundMediaResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    object.set("destination", JSONValue(std::string(toString(destination))));
    setImportedCopyFieldsJSON(*this, object);
    return object;
}

}  // namespace mirel::scene

/*
 * Converts the request and the result of an environment image import between structs and JSON.
 * Shared helpers handle the fields common to scene mutations, and the code here adds those
 * particular to this import. The request's JSON also becomes the intent of its transaction, so
 * changing a key written here changes that intent too.
 */
#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageRecords.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

ImportSceneEnvironmentImageRequest ImportSceneEnvironmentImageRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneEnvironmentImageRequest request;
    readSceneMutationRequestFields(reader, request);
    // Memory holds a filesystem path while JSON holds file URL text; toJSON applies the reverse
    // conversion.
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.presentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value("presentation"), reader.pathFor("presentation"));
    return request;
}

JSONValue ImportSceneEnvironmentImageRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("sourceURL", JSONValue(SceneFileURL::text(sourceURL)));
    object.set("presentation", presentation.toJSON());
    return object;
}

ImportSceneEnvironmentImageResult ImportSceneEnvironmentImageResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneEnvironmentImageResult result;
    readSceneMutationResultFields(reader, result, decodeRequestIDOrOperationID);
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    readImportedCopyFields(reader, result);
    return result;
}

JSONValue ImportSceneEnvironmentImageResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    // This must stay the mirror of readImportedCopyFields: the use case decodes this JSON again
    // before checking it, so a mismatch would surface as an invalid commit.
    setImportedCopyFieldsJSON(*this, object);
    return object;
}

}  // namespace mirel::scene

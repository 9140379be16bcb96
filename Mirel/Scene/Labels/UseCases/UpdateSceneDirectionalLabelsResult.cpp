/*
 * Converts the outcome of a label update to and from JSON, the form that lets a stored result be
 * read back later. Decoding goes field by field through one record reader, and the first value
 * that cannot be decoded ends it, so no partly filled result is returned. Both directions must
 * keep the same keys: a key renamed in one of them only would make written results unreadable.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsResult.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

UpdateSceneDirectionalLabelsResult UpdateSceneDirectionalLabelsResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDirectionalLabelsResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    const JSONArray& changedIDs = reader.array("changedEntityIDs");
    for (std::size_t index = 0; index < changedIDs.size(); ++index) {
        // The path is built afresh for each element and ends in its index, so a bad third id is
        // reported under "changedEntityIDs", "2".
        JSONCodingPath elementPath = reader.pathFor("changedEntityIDs");
        elementPath.push_back(std::to_string(index));
        result.changedEntityIDs.push_back(decodeJSONString(changedIDs[index], elementPath));
    }
    result.mutationKind = sceneDirectionalLabelMutationKindFromJSON(reader.value("mutationKind"),
                                                                    reader.pathFor("mutationKind"));
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings = SceneDirectionalLabelSettings::fromJSON(reader.value("settings"),
                                                              reader.pathFor("settings"));
    // Results without this key still decode, while toJSON writes it even when there are no
    // warnings.
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneDirectionalLabelsResult::toJSON() const {
    JSONArray changedIDs;
    // An empty list is written as an empty array, not left out, because fromJSON requires the key.
    for (const std::string& id : changedEntityIDs) {
        changedIDs.push_back(JSONValue(id));
    }
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"changedEntityIDs", JSONValue(std::move(changedIDs))},
                      {"mutationKind", sceneDirectionalLabelMutationKindToJSON(mutationKind)},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

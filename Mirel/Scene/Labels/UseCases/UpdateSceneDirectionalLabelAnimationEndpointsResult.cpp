/*
 * Converts the outcome of an endpoint update to JSON and back, so that a stored result can be
 * rebuilt with its revisions, clip list, updates and warnings. Both directions use the same ten
 * member names, so a renamed key has to change in both. Reading decodes the two arrays element by
 * element and keeps their order.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsResult.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {

// Builds the path of one array element: index 2 of "updates" gives the path of "updates" followed
// by "2", so a decoding failure points at the element and not just at the array.
JSONCodingPath endpointElementPath(const JSONRecordReader& reader, std::string_view key,
                                   std::size_t index) {
    JSONCodingPath path = reader.pathFor(key);
    path.push_back(std::to_string(index));
    return path;
}

}  // namespace

UpdateSceneDirectionalLabelAnimationEndpointsResult
UpdateSceneDirectionalLabelAnimationEndpointsResult::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDirectionalLabelAnimationEndpointsResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.targetCameraID = reader.string("targetCameraID");
    // The list is taken as stored and is not derived again from the updates, so its ascending
    // order comes from whoever built the result.
    const JSONArray& clipIDs = reader.array("updatedClipIDs");
    for (std::size_t index = 0; index < clipIDs.size(); ++index) {
        result.updatedClipIDs.push_back(
            decodeJSONString(clipIDs[index], endpointElementPath(reader, "updatedClipIDs", index)));
    }
    const JSONArray& updates = reader.array("updates");
    for (std::size_t index = 0; index < updates.size(); ++index) {
        result.updates.push_back(SceneDirectionalLabelAnimationEndpointUpdate::fromJSON(
            updates[index], endpointElementPath(reader, "updates", index)));
    }
    // Warnings come through a separate helper because this is the one member that may be absent.
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneDirectionalLabelAnimationEndpointsResult::toJSON() const {
    JSONArray clipIDs;
    for (const std::string& id : updatedClipIDs) {
        clipIDs.push_back(JSONValue(id));
    }
    JSONArray encodedUpdates;
    for (const auto& update : updates) {
        encodedUpdates.push_back(update.toJSON());
    }
    // All ten members are written each time, "warnings" included even when the list is empty. The
    // two local arrays are moved in, so they must not be used after this.
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"targetCameraID", JSONValue(targetCameraID)},
                      {"updatedClipIDs", JSONValue(std::move(clipIDs))},
                      {"updates", JSONValue(std::move(encodedUpdates))},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

/*
 * Converts the outcome of an environment update to and from a JSON object of nine keys. fromJSON
 * reads the members one by one and lets decoding failures pass to the caller, while toJSON builds
 * the whole object in one expression. Members are taken as they stand and are not compared with
 * one another.
 */
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentResult.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

UpdateSceneEnvironmentResult UpdateSceneEnvironmentResult::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneEnvironmentResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    const JSONArray& changedIDs = reader.array("changedEntityIDs");
    for (std::size_t index = 0; index < changedIDs.size(); ++index) {
        // The path is built afresh for each element so that indexes do not pile up. A failure in
        // the second element is reported under "changedEntityIDs" followed by "1".
        JSONCodingPath elementPath = reader.pathFor("changedEntityIDs");
        elementPath.push_back(std::to_string(index));
        result.changedEntityIDs.push_back(decodeJSONString(changedIDs[index], elementPath));
    }
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings =
        SceneEnvironmentSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneEnvironmentResult::toJSON() const {
    JSONArray changedIDs;
    // An empty list still ends up as an empty array under its key, which fromJSON needs because it
    // requires that key.
    for (const std::string& id : changedEntityIDs) {
        changedIDs.push_back(JSONValue(id));
    }
    // The "warnings" key is written even when there are none, although fromJSON also accepts an
    // object without it.
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"changedEntityIDs", JSONValue(std::move(changedIDs))},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

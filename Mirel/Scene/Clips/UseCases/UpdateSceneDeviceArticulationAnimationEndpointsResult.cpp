#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsResult.h"

#include <string>

#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationAnimationEndpointsResult
UpdateSceneDeviceArticulationAnimationEndpointsResult::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationAnimationEndpointsResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.expectedDeviceID = reader.string("expectedDeviceID");
    result.targetInstanceID = reader.string("targetInstanceID");
    result.articulationID = reader.string("articulationID");
    const JSONArray& clipIDs = reader.array("updatedClipIDs");
    for (std::size_t index = 0; index < clipIDs.size(); ++index) {
        JSONCodingPath elementPath = reader.pathFor("updatedClipIDs");
        elementPath.push_back(std::to_string(index));
        result.updatedClipIDs.push_back(decodeJSONString(clipIDs[index], elementPath));
    }
    result.updates = decodeArticulationEndpointUpdates(reader, "updates");
    result.warnings = decodeApplicationWarnings(reader, "warnings");
    return result;
}

JSONValue UpdateSceneDeviceArticulationAnimationEndpointsResult::toJSON() const {
    JSONArray clipIDs;
    for (const std::string& clipID : updatedClipIDs) {
        clipIDs.emplace_back(clipID);
    }
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", JSONValue(changed)},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"targetInstanceID", JSONValue(targetInstanceID)},
                      {"articulationID", JSONValue(articulationID)},
                      {"updatedClipIDs", JSONValue(std::move(clipIDs))},
                      {"updates", encodeArticulationEndpointUpdates(updates)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

/*
 * Reads and writes the result of an endpoint update as a JSON object. Shared helpers handle the
 * fields common to scene mutation results, and the list helpers handle updates and warnings. Both
 * directions must use the same keys, because each key written here is read back as a required
 * member.
 */
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsResult.h"

#include <string>

#include "Mirel/Scene/Clips/UseCases/EndpointUpdateListJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationAnimationEndpointsResult
UpdateSceneDeviceArticulationAnimationEndpointsResult::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationAnimationEndpointsResult result;
    readSceneMutationResultFields(reader, result);
    result.expectedDeviceID = reader.string("expectedDeviceID");
    result.targetInstanceID = reader.string("targetInstanceID");
    result.articulationID = reader.string("articulationID");
    const JSONArray& clipIDs = reader.array("updatedClipIDs");
    // Each ID is decoded under its own indexed path, so a wrong element can be reported by
    // position. The order is taken as found: sorting and removing duplicates happen when the use
    // case builds the result, not on reading.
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
    // Built as a separate local array, which can then be moved into the object instead of copied.
    JSONArray clipIDs;
    for (const std::string& clipID : updatedClipIDs) {
        clipIDs.emplace_back(clipID);
    }
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("targetInstanceID", JSONValue(targetInstanceID));
    object.set("articulationID", JSONValue(articulationID));
    object.set("updatedClipIDs", JSONValue(std::move(clipIDs)));
    object.set("updates", encodeArticulationEndpointUpdates(updates));
    object.set("warnings", encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene

#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundResult.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

UpdateSceneBackgroundResult UpdateSceneBackgroundResult::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneBackgroundResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings =
        SceneBackgroundSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneBackgroundResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene

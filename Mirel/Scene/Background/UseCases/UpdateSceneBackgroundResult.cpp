/*
 * Converts a background update result to and from JSON: common helpers handle the shared mutation
 * fields, while settings and warnings are added here.
 */
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundResult.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

UpdateSceneBackgroundResult UpdateSceneBackgroundResult::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneBackgroundResult result;
    readSceneMutationResultFields(reader, result);
    result.settings =
        SceneBackgroundSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateSceneBackgroundResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    // The key is set even when there are no warnings, although reading tolerates its absence. Both
    // directions must keep the same keys, since a stored result is read back for a repeated
    // request.
    object.set("warnings", encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene

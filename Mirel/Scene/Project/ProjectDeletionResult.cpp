/*
 * Converts the deletion result to and from a flat JSON object, with only the warnings going
 * through shared helpers. The two flags are read and written independently, so neither is derived
 * from the other.
 */
#include "Mirel/Scene/Project/ProjectDeletionResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kDeletedRevisionKey = "deletedRevision";
constexpr std::string_view kMovedToTrashKey = "movedToTrash";
}  // namespace

ProjectDeletionResult ProjectDeletionResult::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ProjectDeletionResult result;
    result.projectID = reader.string(kProjectIDKey);
    result.deletedRevision = reader.int64(kDeletedRevisionKey);
    result.requestID = reader.string(kRequestIDKey);
    result.movedToTrash = reader.boolean(kMovedToTrashKey);
    // Unlike in ProjectCreationResult, there is no fallback to another flag: a missing "changed"
    // is a failure, not a copy of movedToTrash.
    result.changed = reader.boolean(kChangedKey);
    result.warnings = decodeApplicationWarnings(reader, kWarningsKey);
    return result;
}

JSONValue ProjectDeletionResult::toJSON() const {
    JSONObject object;
    object.set(std::string(kProjectIDKey), projectID);
    // Integers go through jsonInteger, while strings and booleans are handed to the object
    // directly.
    object.set(std::string(kDeletedRevisionKey), jsonInteger(deletedRevision));
    object.set(std::string(kRequestIDKey), requestID);
    object.set(std::string(kMovedToTrashKey), movedToTrash);
    object.set(std::string(kChangedKey), changed);
    object.set(std::string(kWarningsKey), encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene

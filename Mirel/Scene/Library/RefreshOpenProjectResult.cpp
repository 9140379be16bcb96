/*
 * Converts a refresh result to and from JSON. Both directions use the same key constants, and the
 * nested project is converted by its own type with the path passed down.
 */
#include "Mirel/Scene/Library/RefreshOpenProjectResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kProjectKey = "project";
}  // namespace

RefreshOpenProjectResult RefreshOpenProjectResult::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RefreshOpenProjectResult result;
    result.projectID = reader.string(kProjectIDKey);
    result.previousRevision = reader.int64(kPreviousRevisionKey);
    result.revision = reader.int64(kRevisionKey);
    // Taken as written, not derived from the two revisions: equal revisions, such as 7 and 7, can
    // still come with true when the file was rewritten.
    result.changed = reader.boolean(kChangedKey);
    // Extending the path keeps a decoding failure inside the project traceable to its place in the
    // whole record.
    result.project =
        OpenLibraryProjectResult::fromJSON(reader.value(kProjectKey), reader.pathFor(kProjectKey));
    return result;
}

JSONValue RefreshOpenProjectResult::toJSON() const {
    JSONObject object;
    object.set(std::string(kProjectIDKey), projectID);
    object.set(std::string(kPreviousRevisionKey), jsonInteger(previousRevision));
    object.set(std::string(kRevisionKey), jsonInteger(revision));
    object.set(std::string(kChangedKey), changed);
    object.set(std::string(kProjectKey), project.toJSON());
    return object;
}

}  // namespace mirel::scene

/*
 * Converts the open request to and from a JSON object, where the project is required and the
 * revision may be missing.
 */
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

OpenLibraryProjectRequest OpenLibraryProjectRequest::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string(kProjectIDKey), reader.optionalInt64(kExpectedRevisionKey)};
}

JSONValue OpenLibraryProjectRequest::toJSON() const {
    JSONObject object;
    object.set(std::string(kProjectIDKey), projectID);
    // Tests presence, not value: a revision of 0 is still written, and only an empty optional
    // drops the member.
    if (expectedRevision) {
        object.set(std::string(kExpectedRevisionKey), jsonInteger(*expectedRevision));
    }
    return object;
}

}  // namespace mirel::scene

/*
 * Converts the trash request to and from a JSON object with three members, all required when
 * reading and all written.
 */
#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

MoveProjectToTrashRequest MoveProjectToTrashRequest::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The braced values follow the field order in the struct and are read left to right, so a bad
    // projectID is met before a bad revision.
    return {reader.string(kProjectIDKey), reader.int64(kExpectedRevisionKey),
            reader.string(kRequestIDKey)};
}

JSONValue MoveProjectToTrashRequest::toJSON() const {
    JSONObject object;
    object.set(std::string(kProjectIDKey), projectID);
    object.set(std::string(kExpectedRevisionKey), jsonInteger(expectedRevision));
    object.set(std::string(kRequestIDKey), requestID);
    return object;
}

}  // namespace mirel::scene

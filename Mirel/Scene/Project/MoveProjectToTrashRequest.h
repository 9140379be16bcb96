/*
 * Declares a plain value type with memberwise equality and a JSON form, used to name the project
 * to remove and the revision it is expected to have.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Asks to move a library project to the system trash.
struct MoveProjectToTrashRequest {
    std::string projectID;
    // Not optional, unlike in OpenLibraryProjectRequest: fromJSON requires it, and 0 applies only
    // to a default-built request.
    std::int64_t expectedRevision = 0;
    std::string requestID;

    friend bool operator==(const MoveProjectToTrashRequest&,
                           const MoveProjectToTrashRequest&) = default;
    static MoveProjectToTrashRequest fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

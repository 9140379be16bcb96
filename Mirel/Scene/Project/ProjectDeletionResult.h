#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

// The result of moving a project to the trash.
struct ProjectDeletionResult {
    std::string projectID;
    std::int64_t deletedRevision = 0;
    std::string requestID;
    bool movedToTrash = false;
    bool changed = false;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ProjectDeletionResult&, const ProjectDeletionResult&) = default;
    // Every member is required, "warnings" included.
    static ProjectDeletionResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectLibrarySummary.h"

namespace mirel::scene {

// The result of creating a project (from a template, a device or a scene resource, or an
// imported copy).
struct ProjectCreationResult {
    ProjectLibrarySummary summary;
    SceneDocument::Canvas canvas;
    std::string requestID;
    std::optional<std::int64_t> previousRevision;
    bool changed = false;
    bool createdNewCopy = false;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ProjectCreationResult&, const ProjectCreationResult&) = default;
    // A missing or null "changed" takes the value of the required "createdNewCopy".
    static ProjectCreationResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    // "previousRevision" is always written, as null when absent.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

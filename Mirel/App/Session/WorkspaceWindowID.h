#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::app {

// The key of a workspace window: the project it shows. There is at most one workspace window per
// project, and the window finds its session by this value. JSON form: {"projectID": "..."}.
struct WorkspaceWindowID {
    std::string projectID;

    friend bool operator==(const WorkspaceWindowID&, const WorkspaceWindowID&) = default;
    // Throws JSONDecodingFailure when "projectID" is missing or not a string.
    static WorkspaceWindowID fromJSON(const scene::JSONValue& value,
                                      const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::app

template <>
struct std::hash<mirel::app::WorkspaceWindowID> {
    std::size_t operator()(const mirel::app::WorkspaceWindowID& id) const noexcept {
        return std::hash<std::string>()(id.projectID);
    }
};

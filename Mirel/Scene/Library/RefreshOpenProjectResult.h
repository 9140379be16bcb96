#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

namespace mirel::scene {

// The project as stored now, compared with the document the workspace held.
struct RefreshOpenProjectResult {
    std::string projectID;
    // The revision of the known document.
    std::int64_t previousRevision = 0;
    // The revision stored now.
    std::int64_t revision = 0;
    // True exactly when the stored document differs from the known one: a newer revision, or a
    // file rewritten outside a transaction at the same or a lower revision.
    bool changed = false;
    // What was read: the stored document, its summary and the package location.
    OpenLibraryProjectResult project;

    friend bool operator==(const RefreshOpenProjectResult&,
                           const RefreshOpenProjectResult&) = default;
    // Every member is required. Throws JSONDecodingFailure.
    static RefreshOpenProjectResult fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

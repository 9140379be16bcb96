#pragma once

#include <string>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectLibrarySummary.h"

namespace mirel::scene {

// An opened project: its document, its summary and the package location.
struct OpenLibraryProjectResult {
    SceneDocument document;
    ProjectLibrarySummary summary;
    // Absolute URL text of the project package directory.
    std::string projectURL;

    friend bool operator==(const OpenLibraryProjectResult&,
                           const OpenLibraryProjectResult&) = default;
    static OpenLibraryProjectResult fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

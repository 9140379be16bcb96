#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Asks to open a library project, optionally at the revision the caller believes current.
struct OpenLibraryProjectRequest {
    std::string projectID;
    std::optional<std::int64_t> expectedRevision;

    friend bool operator==(const OpenLibraryProjectRequest&,
                           const OpenLibraryProjectRequest&) = default;
    static OpenLibraryProjectRequest fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    // "expectedRevision" is left out when absent.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Asks to import a copy of a project package from anywhere on disk into the library.
struct ImportMirelProjectCopyRequest {
    // Absolute URL text of the package directory, e.g. "file:///home/a/Scene.mirel".
    std::string sourceURL;
    std::optional<std::string> requestedName;
    std::string requestID;

    friend bool operator==(const ImportMirelProjectCopyRequest&,
                           const ImportMirelProjectCopyRequest&) = default;
    static ImportMirelProjectCopyRequest fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    // "requestedName" is left out when absent.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

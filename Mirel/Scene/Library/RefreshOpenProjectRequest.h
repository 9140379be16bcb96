#pragma once

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Asks whether the project stored in the library is a newer revision of the document an open
// workspace holds.
struct RefreshOpenProjectRequest {
    // The document the workspace holds; its project identifier and revision are compared.
    SceneDocument knownDocument;

    friend bool operator==(const RefreshOpenProjectRequest&,
                           const RefreshOpenProjectRequest&) = default;
    // "knownDocument" is required. Throws JSONDecodingFailure.
    static RefreshOpenProjectRequest fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

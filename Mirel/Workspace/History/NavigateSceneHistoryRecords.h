#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::workspace {

// Make the history entry `targetEntryID` current by committing its snapshot as the project's next
// revision, provided the project is still at `expectedRevision`.
struct NavigateSceneHistoryRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    scene::SceneOperationAuthor author = scene::SceneOperationAuthor::human;
    std::string targetEntryID;

    friend bool operator==(const NavigateSceneHistoryRequest&,
                           const NavigateSceneHistoryRequest&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static NavigateSceneHistoryRequest fromJSON(const scene::JSONValue& value,
                                                const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The committed navigation: the revision step, the committed document and the history after it.
struct NavigateSceneHistoryResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    scene::SceneDocument document;
    repository::SceneHistoryState history;

    friend bool operator==(const NavigateSceneHistoryResult&,
                           const NavigateSceneHistoryResult&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static NavigateSceneHistoryResult fromJSON(const scene::JSONValue& value,
                                               const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::workspace

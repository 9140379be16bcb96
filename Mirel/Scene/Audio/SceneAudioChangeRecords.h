/*
 * Declares the plain values that go into and come out of the background audio use cases. A request
 * names the project, the revision it is based on and its author, and its result returns the
 * revisions, time and warnings of the transaction. The common members are repeated in each struct
 * instead of inherited, and the same helpers work on both pairs, so their names and types must
 * stay alike.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// The requests and results of the two background-audio changes that touch no file. Each JSON form
// has the field names as keys, all required; a request is its transaction's intent.

struct UpdateSceneAudioRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    // Part of the transaction key together with the project id and the use case name, so an update
    // and a removal with equal request ids still have different keys.
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    // 0 to 1.
    double volume = 1;
    // Volume and mute are sent together; there is no way to change just one. The defaults serve
    // values built in code, since the JSON form requires both keys.
    bool muted = false;
    friend bool operator==(const UpdateSceneAudioRequest&,
                           const UpdateSceneAudioRequest&) = default;
    static UpdateSceneAudioRequest fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct UpdateSceneAudioResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    // Read back from the committed document, not echoed from the request.
    SceneAudioTrack track;
    std::vector<ApplicationWarning> warnings;
    // Compares all members, including the time and the warnings, so two results that differ only
    // in `updatedAt` are unequal.
    friend bool operator==(const UpdateSceneAudioResult&, const UpdateSceneAudioResult&) = default;
    static UpdateSceneAudioResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct RemoveSceneAudioRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    friend bool operator==(const RemoveSceneAudioRequest&,
                           const RemoveSceneAudioRequest&) = default;
    static RemoveSceneAudioRequest fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Has the members of the update result except the track, as none is left to report after a
// removal.
struct RemoveSceneAudioResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    std::vector<ApplicationWarning> warnings;
    friend bool operator==(const RemoveSceneAudioResult&, const RemoveSceneAudioResult&) = default;
    static RemoveSceneAudioResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

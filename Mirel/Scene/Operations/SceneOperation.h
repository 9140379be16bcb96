#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// One unit of change of a scene document: which step it is, the revision it was prepared
// against, who asked for it and when, around the payload that says what to change. Built in
// memory right before the reducer applies it; nothing is validated here.
struct SceneOperation {
    using Payload = SceneOperationPayload;

    std::string id;
    std::int64_t expectedRevision = 0;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::chrono::system_clock::time_point timestamp;
    Payload payload;

    friend bool operator==(const SceneOperation&, const SceneOperation&) = default;
    std::size_t hash() const;

    // "id", "expectedRevision", "author", "timestamp" and "payload", each required; other keys are
    // ignored. The timestamp is ISO 8601 UTC text with whole seconds. Throws JSONDecodingFailure.
    static SceneOperation fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    // The timestamp is written with the fraction of a second dropped.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneOperation> {
    std::size_t operator()(const mirel::scene::SceneOperation& operation) const noexcept {
        return operation.hash();
    }
};

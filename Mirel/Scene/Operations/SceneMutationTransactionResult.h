#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneMutationTransactionKey;

// The outcome of one committed scene transaction, stored in its receipt and handed to the use
// case's result builder.
struct SceneMutationTransactionResult {
    std::string projectID;
    std::string useCase;
    std::int64_t contractMajor = 1;
    std::int64_t previousRevision = 0;
    // Equal to `previousRevision` when nothing changed.
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::int64_t operationCount = 0;
    std::chrono::system_clock::time_point updatedAt;

    friend bool operator==(const SceneMutationTransactionResult&,
                           const SceneMutationTransactionResult&) = default;
    std::size_t hash() const;

    // Whether the identity fields equal those of `key`.
    bool matches(const SceneMutationTransactionKey& key) const;

    // Nine keys named after the fields, all required; "updatedAt" is ISO 8601 UTC text with whole
    // seconds. Throws JSONDecodingFailure.
    static SceneMutationTransactionResult fromJSON(const JSONValue& value,
                                                   const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneMutationTransactionResult> {
    std::size_t operator()(
        const mirel::scene::SceneMutationTransactionResult& result) const noexcept {
        return result.hash();
    }
};

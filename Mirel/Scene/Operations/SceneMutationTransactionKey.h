#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The identity of one scene transaction for idempotency: which project, under which contract and
// for which user action. Once committed, the key replays its stored result.
struct SceneMutationTransactionKey {
    std::string projectID;
    // The contract identifier, e.g. "mirel.scene.background.update".
    std::string useCase;
    std::int64_t contractMajor = 1;
    std::string requestID;

    friend bool operator==(const SceneMutationTransactionKey&,
                           const SceneMutationTransactionKey&) = default;
    std::size_t hash() const;

    // The four keys "projectID", "useCase", "contractMajor", "requestID", all required.
    // Throws JSONDecodingFailure.
    static SceneMutationTransactionKey fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneMutationTransactionKey> {
    std::size_t operator()(const mirel::scene::SceneMutationTransactionKey& key) const noexcept {
        return key.hash();
    }
};

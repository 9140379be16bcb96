#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// What a scene use case asks a transaction implementation to commit. The intent is the use case's
// own description of the change, carried in its JSON form; the request's JSON is what identifies a
// repeated request, so a retry of the same user action must rebuild an identical request.
struct SceneMutationIntentTransactionRequest {
    // Largest JSON form a request may have, in bytes.
    static constexpr std::size_t kMaximumEncodedBytes = 524'288;

    SceneMutationTransactionKey key;
    // The document revision the caller based its change on.
    std::int64_t expectedRevision = 0;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    JSONValue intent;
    // Opts in to landing on a newer revision: a project on disk past `expectedRevision` does not
    // refuse the request; its operations are built from the document the transaction loaded, and
    // the commit names that document. Not part of the JSON form: a retry replays either way.
    bool landsOnNewerRevision = false;

    friend bool operator==(const SceneMutationIntentTransactionRequest&,
                           const SceneMutationIntentTransactionRequest&) = default;
    std::size_t hash() const;

    // Keys "key" (nested object), "expectedRevision", "author" (raw text) and "intent", all
    // required. Throws JSONDecodingFailure.
    static SceneMutationIntentTransactionRequest fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path = {});
    JSONValue toJSON() const;

    // Lower-case hexadecimal SHA-256 of the request's JSON text (sorted keys, slashes unescaped).
    // Throws ProjectOperationFailure "operation_limit_exceeded" when that text is empty or longer
    // than kMaximumEncodedBytes, and JSONEncodingFailure when it cannot be written.
    std::string fingerprint() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneMutationIntentTransactionRequest> {
    std::size_t operator()(
        const mirel::scene::SceneMutationIntentTransactionRequest& request) const noexcept {
        return request.hash();
    }
};

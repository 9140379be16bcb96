#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"

namespace mirel::repository {

enum class SceneMutationReceiptState { prepared, committed };

std::string_view toString(SceneMutationReceiptState state);

// One entry of a package's scene transaction journal: the prepared receipt written before the
// document is replaced ("pending.json"), or the committed receipt of a transaction key.
struct SceneMutationTransactionReceipt {
    static constexpr std::int64_t kFormatVersion = 1;

    std::int64_t formatVersion = kFormatVersion;
    SceneMutationReceiptState state = SceneMutationReceiptState::prepared;
    scene::SceneMutationTransactionKey key;
    std::string requestFingerprint;
    std::string previousDocumentFingerprint;
    std::string committedDocumentFingerprint;
    scene::SceneMutationTransactionResult result;
    // The JSON bytes of the use case's output; Base64 text in the file.
    std::string responsePayload;
    std::string responsePayloadFingerprint;
    // The staged media copy of a media import awaiting its final place, as its JSON record.
    std::optional<scene::JSONValue> mediaRecovery;
    // The document to be written; present only while prepared.
    std::optional<scene::SceneDocument> preparedDocument;

    friend bool operator==(const SceneMutationTransactionReceipt&,
                           const SceneMutationTransactionReceipt&) = default;
    // Throws JSONDecodingFailure.
    static SceneMutationTransactionReceipt fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    // "mediaRecovery" and "preparedDocument" are left out when absent.
    scene::JSONValue toJSON() const;
};

// Standard Base64 with padding. Decoding refuses anything else (std::nullopt).
std::string encodeBase64(std::string_view bytes);
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace mirel::repository

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Where a project's audio file came from.
enum class SceneAudioAssetOrigin { importedFile, bundledCatalog, userLibrary };

// "imported_file", "bundled_catalog", "user_library", and back.
std::string_view toString(SceneAudioAssetOrigin origin);
std::optional<SceneAudioAssetOrigin> sceneAudioAssetOriginFromString(std::string_view text);

// One audio file owned by a project: where it lies in the package, what it holds (size and
// SHA-256 digest), where it came from and which import created it at which revision. Stored as an
// entry of the document's `assets` with "role" "audio_media", beside the background media records.
struct SceneAudioAssetRecord {
    static constexpr std::string_view kRole = "audio_media";

    std::string id;
    SceneAudioAssetOrigin origin = SceneAudioAssetOrigin::importedFile;
    std::string displayName;
    // Absent exactly when the origin is an imported file.
    std::optional<std::string> catalogID;
    // "Assets/Audio/<id>.<extension>", relative to the package.
    std::string relativePath;
    std::string contentTypeIdentifier;
    std::int64_t byteCount = 0;
    double durationSeconds = 0;
    // "sha256:" followed by 64 lower-case hexadecimal digits.
    std::string sha256;
    std::string operationID;
    // True when the record was created by an import of this project's own history.
    bool replayableImport = true;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 1;
    // Whole seconds.
    std::chrono::system_clock::time_point importedAt;

    friend bool operator==(const SceneAudioAssetRecord&, const SceneAudioAssetRecord&) = default;

    // The `assets` entry written over `preserving` (its other members stay): integers exact, the
    // date as ISO 8601 UTC text in whole seconds, an absent catalog id as null. Not validated.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;
    // Reads an `assets` entry; nothing when it is not a readable audio asset record. Not validated.
    static std::optional<SceneAudioAssetRecord> fromStorageValue(const JSONValue& value);

    // Coding form of operation payloads, results, receipts and history manifests: the fourteen
    // field names as keys, "catalogID" omitted when absent, every other key required.
    // Throws JSONDecodingFailure.
    static SceneAudioAssetRecord fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

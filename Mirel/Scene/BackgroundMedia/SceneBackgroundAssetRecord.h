#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One image or video file copied into the package's "Assets/Backgrounds" folder, stored as an
// entry of the document's `assets` with "role" "background_media". Media settings refer to it by
// `id`. SceneBackgroundAssetValidator decides whether a record may be trusted.
struct SceneBackgroundAssetRecord {
    static constexpr std::string_view kRole = "background_media";

    std::string id;
    SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image;
    SceneBackgroundMediaOrigin origin = SceneBackgroundMediaOrigin::importedFile;
    // "Assets/Backgrounds/<id>.<extension>", relative to the package.
    std::string relativePath;
    std::string contentTypeIdentifier;
    std::int64_t byteCount = 0;
    // "sha256:" followed by 64 lower-case hexadecimal digits.
    std::string sha256;
    std::string operationID;
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background;
    // For a screen destination: where the media was imported to.
    std::optional<SceneDeviceScreenTarget> screenTarget;
    // The built-in wallpaper the file was copied from (desktop-snapshot background images only).
    std::optional<std::string> catalogResourceID;
    // True when the revisions below are revisions of this document's own history.
    bool replayableImport = true;
    SceneBackgroundMediaSettings importedSettings;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 1;
    std::chrono::system_clock::time_point importedAt;

    friend bool operator==(const SceneBackgroundAssetRecord&,
                           const SceneBackgroundAssetRecord&) = default;

    // The `assets` entry written over `preserving` (the entry being replaced, if any): its other
    // members survive, and so do unknown members inside its "importedSettings". The date is written
    // in whole seconds. Nothing is validated.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;
    // Reads an `assets` entry; nothing when it is not a readable background asset record. The media
    // settings must pass their validator; nothing else is range-checked.
    static std::optional<SceneBackgroundAssetRecord> fromStorageValue(const JSONValue& value);

    // Keyed coding form of operation payloads and history lists: the sixteen field names, no
    // "role", "screenTarget" and "catalogResourceID" omitted when absent, no validation, unknown
    // keys ignored. Throws JSONDecodingFailure.
    static SceneBackgroundAssetRecord fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

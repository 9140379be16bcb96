#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

enum class SceneBackgroundMediaKind { image, video };
enum class SceneBackgroundMediaOrigin { importedFile, desktopSnapshot };
enum class SceneBackgroundMediaContentMode { fit, fill, stretch };

// Raw texts ("image", "imported_file", "fit", ...); matching is exact and case-sensitive.
std::string_view toString(SceneBackgroundMediaKind kind);
std::string_view toString(SceneBackgroundMediaOrigin origin);
std::string_view toString(SceneBackgroundMediaContentMode mode);
std::optional<SceneBackgroundMediaKind> sceneBackgroundMediaKindFromString(std::string_view text);
std::optional<SceneBackgroundMediaOrigin> sceneBackgroundMediaOriginFromString(
    std::string_view text);
std::optional<SceneBackgroundMediaContentMode> sceneBackgroundMediaContentModeFromString(
    std::string_view text);

// Which project asset record a media setting shows.
struct SceneBackgroundMediaReference {
    std::string assetID;
    SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image;
    SceneBackgroundMediaOrigin origin = SceneBackgroundMediaOrigin::importedFile;

    friend bool operator==(const SceneBackgroundMediaReference&,
                           const SceneBackgroundMediaReference&) = default;
    // Keyed coding form; every key required, unknown keys ignored, no range checks.
    static SceneBackgroundMediaReference fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// How the picture is fitted, blurred, saturated and scaled.
struct SceneBackgroundMediaPresentation {
    SceneBackgroundMediaContentMode contentMode = SceneBackgroundMediaContentMode::fill;
    double blurRadius = 0;
    double saturation = 1;
    double scale = 1;

    friend bool operator==(const SceneBackgroundMediaPresentation&,
                           const SceneBackgroundMediaPresentation&) = default;
    static SceneBackgroundMediaPresentation fromJSON(const JSONValue& value,
                                                     const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// How a video's playback is laid on the scene timeline.
struct SceneBackgroundVideoPlayback {
    bool loops = true;
    double timelineStartSeconds = 0;
    double sourceTimeOffsetSeconds = 0;

    friend bool operator==(const SceneBackgroundVideoPlayback&,
                           const SceneBackgroundVideoPlayback&) = default;
    static SceneBackgroundVideoPlayback fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// One imported image or video and how to show it: the background's media slots, the
// environment image, device screens and asset records all hold this record.
struct SceneBackgroundMediaSettings {
    SceneBackgroundMediaReference reference;
    SceneBackgroundMediaPresentation presentation;
    // Present exactly when the reference's kind is video (checked by the validator).
    std::optional<SceneBackgroundVideoPlayback> videoPlayback;

    friend bool operator==(const SceneBackgroundMediaSettings&,
                           const SceneBackgroundMediaSettings&) = default;

    // Stored form written over `preserving` (the tree stored before, if any): members this record
    // does not define survive, at the top level and inside "reference", "presentation" and
    // "videoPlayback". Nothing is validated.
    JSONValue storageValue(const JSONValue* preserving = nullptr) const;
    // Reads the stored form; nothing when the tree is missing, malformed or fails
    // SceneBackgroundMediaValidator::validated.
    static std::optional<SceneBackgroundMediaSettings> fromStorageValue(const JSONValue* value);

    // Keyed coding form used by requests, results and operations: "videoPlayback" omitted when
    // absent, every other key required, unknown keys ignored, no range checks.
    // Throws JSONDecodingFailure.
    static SceneBackgroundMediaSettings fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

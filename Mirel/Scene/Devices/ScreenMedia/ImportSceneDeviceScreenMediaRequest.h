#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to show a local image or video file on one screen slot of one device instance.
struct ImportSceneDeviceScreenMediaRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    // The absolute text of a file URL ("file:///home/me/clip.mp4").
    std::string sourceURL;
    SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image;
    std::string targetInstanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    SceneDeviceScreenOrientationPolicy orientationPolicy =
        SceneDeviceScreenOrientationPolicy::automatic;
    // The orientation an automatic policy takes when the picture's proportions do not decide.
    std::optional<SceneDeviceScreenOrientation> automaticFallbackOrientation;
    SceneBackgroundMediaPresentation mediaPresentation;
    // Video only; ignored for an image.
    std::optional<SceneBackgroundVideoPlayback> videoPlayback;

    friend bool operator==(const ImportSceneDeviceScreenMediaRequest&,
                           const ImportSceneDeviceScreenMediaRequest&) = default;

    // Keys are the field names; "automaticFallbackOrientation" and "videoPlayback" are written
    // only when present and may be missing; every other key is required. Throws
    // JSONDecodingFailure.
    static ImportSceneDeviceScreenMediaRequest fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

#pragma once

#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaInspecting.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// Inspects screen media with the system's readers: Qt's image readers for still images (the
// orientation tag decides whether width and height swap) and FFmpeg for movies (the first video
// track's natural size under its display matrix, its playable range and the first audio track
// that plays within it). Stateless; may be called from any thread.
class SystemSceneDeviceScreenMediaInspector final : public scene::SceneDeviceScreenMediaInspecting {
public:
    static constexpr int kMaximumPixelsPerSide = 16'384;

    scene::SceneDeviceScreenMediaMetadata inspectSceneDeviceScreenMedia(
        const std::filesystem::path& file, scene::SceneBackgroundMediaKind kind,
        std::stop_token stop = {}) const override;

    // "unsupported_format", "The screen media could not be decoded.".
    static scene::ProjectOperationFailure unsupportedFormatFailure();

private:
    static scene::SceneDeviceScreenMediaMetadata inspectImage(const std::filesystem::path& file);
    static scene::SceneDeviceScreenMediaMetadata inspectVideo(const std::filesystem::path& file,
                                                              std::stop_token stop);
};

}  // namespace mirel::repository

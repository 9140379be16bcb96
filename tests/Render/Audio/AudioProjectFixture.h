#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Render/Media/MediaFixtures.h"

// A project package on disk with a document that names its media, for the audio plan and muxer
// tests: background music in "Assets/Audio" and screen videos in "Assets/Backgrounds", each with
// an asset record carrying its real size and digest.
namespace mirel::testing::audio {

class AudioProject {
public:
    explicit AudioProject(const std::filesystem::path& folder, double canvasSeconds = 2);

    const std::filesystem::path& package() const { return package_; }
    scene::SceneDocument& document() { return document_; }

    // Writes a WAVE file as the background track's asset and sets the track.
    std::filesystem::path addBackgroundMusic(const media::AudioTrackFixture& audio,
                                             double volume = 1, bool loop = false,
                                             bool muted = false);
    // Writes a movie as a screen video asset (once per asset id) and shows it on the screen slot
    // of a device (created when new).
    std::filesystem::path addScreenVideo(const std::string& deviceID, const std::string& slotID,
                                         const std::string& assetID,
                                         const media::MovieFixture& movie,
                                         scene::SceneBackgroundVideoPlayback playback,
                                         std::optional<scene::SceneVideoTrimRange> trim = {},
                                         double volume = 1);

private:
    std::filesystem::path package_;
    scene::SceneDocument document_;
};

}  // namespace mirel::testing::audio

#pragma once

#include <optional>

namespace mirel::scene {

// What a media file shows on a device screen: the pixel size after its orientation or preferred
// transform, and for a video the playable part of the source and whether audio plays within it.
struct SceneDeviceScreenMediaMetadata {
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Video only: length of the playable source range in seconds (finite, above 0).
    std::optional<double> durationSeconds;
    // Video only: where the playable range starts on the file's timeline (0 or more).
    std::optional<double> sourceStartSeconds;
    // Video only: an audio track plays within the range.
    bool hasAudioTrack = false;

    friend bool operator==(const SceneDeviceScreenMediaMetadata&,
                           const SceneDeviceScreenMediaMetadata&) = default;
};

}  // namespace mirel::scene

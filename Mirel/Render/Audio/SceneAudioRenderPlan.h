#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::scene {
struct SceneDocument;
class ProjectOperationFailure;
}  // namespace mirel::scene

namespace mirel::render {

// Which sounds a movie export carries: the project's background audio track and the sound of
// every video shown on a device screen, each with its volume, how canvas time maps onto the
// file and exactly which file content was planned. Every file lies directly in the package's
// "Assets/Audio" (background audio) or "Assets/Backgrounds" (screen videos) folder, with no
// symbolic link on the way, and has the byte count and SHA-256 digest of its asset record; each
// is hashed again before use.
struct SceneAudioRenderPlan {
    // The file-system identity recorded while a file was hashed.
    struct SourceIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t byteCount = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;

        friend bool operator==(const SourceIdentity&, const SourceIdentity&) = default;
    };

    // The file plays from its start at canvas time 0, once or (looping) until the canvas ends.
    struct BackgroundMapping {
        bool loops = false;
        friend bool operator==(const BackgroundMapping&, const BackgroundMapping&) = default;
    };
    // A screen video's sound: it starts at `timelineStartSeconds`, at `sourceTimeOffsetSeconds`
    // inside the source range cut by the trim, and repeats that range when it loops.
    struct DeviceScreenMapping {
        scene::SceneBackgroundVideoPlayback playback;
        std::optional<scene::SceneVideoTrimRange> trim;
        scene::SceneVideoPlaybackSourceRange sourceRange;
        friend bool operator==(const DeviceScreenMapping&, const DeviceScreenMapping&) = default;
    };
    using TimelineMapping = std::variant<BackgroundMapping, DeviceScreenMapping>;

    struct Source {
        // Canonical location of the audio or video file.
        std::filesystem::path sourceURL;
        // Above 0, at most 1.
        float volume = 1;
        TimelineMapping mapping;
        std::int64_t expectedByteCount = 0;
        // "sha256:" and 64 lower-case hexadecimal digits.
        std::string expectedSHA256;
        SourceIdentity sourceIdentity;

        friend bool operator==(const Source&, const Source&) = default;
    };

    // The canvas duration on the movie timescale.
    MediaTime canvasTime;
    // The background source first, then screen sources by device id and screen slot id.
    std::vector<Source> sources;

    // The plan of a document whose package is at `projectURL`; nothing when no source is
    // audible. Throws the audio source failure for a missing or changed file, the projections'
    // failures as project failures, and support::OperationCancelled.
    static std::optional<SceneAudioRenderPlan> resolve(const scene::SceneDocument& document,
                                                       const std::filesystem::path& projectURL,
                                                       std::stop_token stop = {});

    // Hashes every distinct source file again; throws the audio source failure unless each still
    // has its planned identity, size and digest.
    void validateSourceUnchanged(std::stop_token stop = {}) const;

    // "resource_integrity_failed": "The project audio source is missing or changed."
    static scene::ProjectOperationFailure sourceFailure();
};

}  // namespace mirel::render

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Mirel/Render/Output/RenderOutputCapability.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

class FinalFrameRendering;
class MovieFrameEncoderMaking;
class MovieAudioProviding;
class RasterFrameEncoderMaking;
class WebAnimationWriterMaking;
class OutputValidating;

// What the pipeline renders, encodes and validates with; all outlive the pipeline.
struct FinalOutputCollaborators {
    FinalFrameRendering& frameRenderer;
    MovieFrameEncoderMaking& movieEncoders;
    MovieAudioProviding& movieAudio;
    RasterFrameEncoderMaking& rasterEncoders;
    WebAnimationWriterMaking& webWriters;
    OutputValidating& validators;
};

// One animated export: what to render and where it goes.
struct AnimationRequest {
    RenderOutputKind kind = RenderOutputKind::movie;
    const scene::SceneDocument& document;
    // The project package, which the output may not enter.
    std::filesystem::path projectURL;
    // Where the project's media are read from (the snapshot's copy of the package).
    std::filesystem::path contentRoot;
    RenderSceneOutputSettings settings;
    std::filesystem::path destinationURL;
    bool allowsOverwrite = false;
};

// Turns a document snapshot and flat settings into a movie, an image sequence or a web
// animation: one render session per export, frames streamed one at a time into the encoder or
// writer, the result validated in a staged transaction beside the destination and committed as
// the very last step. Also answers, before a job is accepted, whether an output can be produced
// here (with a cached probe of the movie encoder) and whether the destination volume has room.
// Exports may run on several threads at once; they share only the probe cache (guarded here)
// and the frame renderer's resources.
class FinalOutputPipeline {
public:
    using Progress = std::function<void(double)>;
    // Free bytes for the volume of a folder, or nothing when that cannot be read.
    using VolumeCapacityReader =
        std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)>;

    static constexpr double kMovieLoopShare = 0.94;
    static constexpr double kWebLoopShare = 0.94;
    static constexpr double kImageSequenceLoopShare = 0.97;
    static constexpr double kEncodedProgress = 0.97;
    static constexpr double kValidatedProgress = 0.99;
    static constexpr std::int64_t kWebByteBudget = 16'777'216;
    static constexpr std::size_t kMovieCapabilityCacheLimit = 64;

    explicit FinalOutputPipeline(FinalOutputCollaborators collaborators,
                                 VolumeCapacityReader volumeCapacity = availableCapacity);
    ~FinalOutputPipeline();
    FinalOutputPipeline(const FinalOutputPipeline&) = delete;
    FinalOutputPipeline& operator=(const FinalOutputPipeline&) = delete;

    // Never fails: colour-space problems and encoder refusals are unsupported answers. A movie
    // probe's answer is cached only when `stop` was not requested meanwhile.
    RenderOutputCapability outputCapability(RenderOutputKind kind,
                                            const RenderSceneOutputSettings& settings,
                                            std::string_view canvasColorSpace,
                                            bool hasTransparentBackground, std::stop_token stop);

    // Throws the insufficient-storage failure when the destination's volume lacks the estimated
    // size plus a margin. Passes when nothing can be estimated or the free space is unknown.
    void validateStorageAvailability(RenderOutputKind kind,
                                     const RenderSceneOutputSettings& settings, double duration,
                                     const std::filesystem::path& destinationURL) const;

    // Renders, validates and commits; returns the committed location. `progress` (optional) gets
    // growing fractions: frames up to 0.94 (0.97 for image sequences), 0.97 once encoded, 0.99
    // once validated. On any failure the staged output is discarded and the failure rethrown.
    std::filesystem::path writeAnimation(const AnimationRequest& request, const Progress& progress,
                                         std::stop_token stop);
    // The movie branch of `writeAnimation`.
    std::filesystem::path writeMovie(const AnimationRequest& request, const Progress& progress,
                                     std::stop_token stop);

    const FinalOutputCollaborators& collaborators() const { return collaborators_; }

    // "unsupported_format", not retryable: a still kind handed to `writeAnimation`.
    static scene::ProjectOperationFailure invalidOutputFailure();
    // "unsupported_format", not retryable: the requested output (a movie, an image sequence, a
    // web animation or a still) cannot be made here; the same failure for every output kind.
    static scene::ProjectOperationFailure unsupportedOutputFailure();
    // The free space of a folder's volume for an unprivileged writer (statvfs).
    static std::optional<std::int64_t> availableCapacity(const std::filesystem::path& folder);

private:
    struct MovieCapabilityCache;

    std::filesystem::path writeImageSequence(const AnimationRequest& request,
                                             const Progress& progress, std::stop_token stop);
    std::filesystem::path writeWeb(const AnimationRequest& request, const Progress& progress,
                                   std::stop_token stop);

    FinalOutputCollaborators collaborators_;
    VolumeCapacityReader volumeCapacity_;
    std::unique_ptr<MovieCapabilityCache> movieCapabilities_;
};

}  // namespace mirel::render

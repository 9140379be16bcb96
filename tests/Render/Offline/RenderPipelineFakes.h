#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Render/Offline/SceneKitFinalFrameRendering.h"
#include "Mirel/Render/Offline/SceneKitFinalOutputPipeline.h"
#include "Mirel/Render/Offline/SceneKitMovieAudioMuxing.h"
#include "Mirel/Render/Offline/SceneKitMovieFrameEncoding.h"
#include "Mirel/Render/Offline/SceneKitOutputValidating.h"
#include "Mirel/Render/Offline/SceneKitRasterFrameEncoding.h"
#include "Mirel/Render/Offline/SceneKitWebAnimationWriting.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::render::testing {

// Small stand-ins of the pipeline's collaborators that write plain files and record, in one
// shared log, what they were asked in which order.
struct RenderPipelineFakes {
    std::vector<std::string> log;
    std::vector<double> renderedTimes;
    std::vector<std::filesystem::path> sessionMediaRoots;
    std::vector<SceneKitOutputSize> sessionSizes;
    std::map<SceneKitRasterFrameFormat, bool> rasterSupport{
        {SceneKitRasterFrameFormat::png, true},
        {SceneKitRasterFrameFormat::jpeg, true},
        {SceneKitRasterFrameFormat::gif, true},
        {SceneKitRasterFrameFormat::tiff, true}};
    bool movieSupported = true;
    int movieProbes = 0;
    bool hasAudio = false;
    // Extra bytes each raster file carries.
    std::size_t rasterPadding = 0;
    // Thrown by the validator of the kind when set.
    std::optional<scene::ProjectOperationFailure> validationFailure;
    // Paths the encoders and writers were opened on.
    std::vector<std::filesystem::path> openedFiles;
    // Called before the session draws a frame, with the number drawn so far (it may throw), and
    // before the movie encoder takes a frame, with its index (it may throw).
    std::function<void(std::size_t)> beforeRender;
    std::function<void(std::int64_t)> beforeAppend;
    bool encoderCancelled = false;
    bool muxerCancelled = false;
    bool writerCancelled = false;
    std::optional<SceneKitMediaTimeRange> validatedAudio;
    std::int64_t validatedWebBytes = 0;

    SceneKitFinalFrameRendering& frameRenderer();
    SceneKitFinalOutputCollaborators collaborators();

    struct Parts;
    std::shared_ptr<Parts> parts;
    RenderPipelineFakes();
};

// A document of `duration` seconds in sRGB with an opaque or transparent background.
scene::SceneDocument pipelineDocument(double duration, bool transparent = false);

}  // namespace mirel::render::testing

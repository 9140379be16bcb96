#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/MovieAudioMuxing.h"
#include "Mirel/Render/Offline/MovieFrameEncoding.h"
#include "Mirel/Render/Offline/OutputValidating.h"
#include "Mirel/Render/Offline/RasterFrameEncoding.h"
#include "Mirel/Render/Offline/WebAnimationWriting.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::render::testing {

// Small stand-ins of the pipeline's collaborators that write plain files and record, in one
// shared log, what they were asked in which order.
struct RenderPipelineFakes {
    std::vector<std::string> log;
    std::vector<double> renderedTimes;
    std::vector<std::filesystem::path> sessionMediaRoots;
    std::vector<OutputSize> sessionSizes;
    std::map<RasterFrameFormat, bool> rasterSupport{{RasterFrameFormat::png, true},
                                                    {RasterFrameFormat::jpeg, true},
                                                    {RasterFrameFormat::gif, true},
                                                    {RasterFrameFormat::tiff, true}};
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
    std::optional<MovieTimeRange> validatedAudio;
    std::int64_t validatedWebBytes = 0;

    FinalFrameRendering& frameRenderer();
    FinalOutputCollaborators collaborators();

    struct Parts;
    std::shared_ptr<Parts> parts;
    RenderPipelineFakes();
};

// A document of `duration` seconds in sRGB with an opaque or transparent background.
scene::SceneDocument pipelineDocument(double duration, bool transparent = false);

}  // namespace mirel::render::testing

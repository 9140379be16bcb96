#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"
#include "Mirel/Render/Output/RenderOutputCapability.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::render {

// What the renderer renders for one job.
struct RenderOutputExecutionRequest {
    std::string jobID;
    scene::SceneDocument document;
    // The project package, which no output may replace or enter.
    std::filesystem::path projectURL;
    // The snapshot folder to read the project's media from.
    std::filesystem::path contentRoot;
    RenderOutputDefinitionV2 definition;
    ResolvedRenderOutputDestination destination;
};

// The committed output and its validation result.
struct RenderOutputCommittedArtifact {
    std::filesystem::path url;
    RenderOutputQualitySummaryV2 quality;
};

// The offline renderer as the job coordinator drives it: it renders and encodes into a staging
// location beside the destination, validates the staged output there and commits it with one
// move, so that the destination holds either what was there before or the complete new output.
class RenderOutputRendering {
public:
    virtual ~RenderOutputRendering() = default;

    // Whether the output can be produced for the document. Never a failure for a refusal.
    virtual RenderOutputCapability capability(const RenderOutputDefinitionV2& definition,
                                              const scene::SceneDocument& document) = 0;
    // Throws ProjectOperationFailure when the destination's volume has no room for the output.
    virtual void validateStorageAvailability(const RenderOutputExecutionRequest& request) = 0;
    // Renders, validates and commits. `progress` receives fractions of the work done: below 0.97
    // while frames are written, 0.97 once they all are, 0.99 just before the commit. Stops at its
    // next check once `stop` is requested, throwing support::OperationCancelled, and removes its
    // staging files on every failure.
    virtual RenderOutputCommittedArtifact render(const RenderOutputExecutionRequest& request,
                                                 const std::function<void(double)>& progress,
                                                 std::stop_token stop) = 0;
    // Inspects an output already at `location`; throws when it is missing or does not match the
    // requested output (kind, size, frames).
    virtual RenderOutputCommittedArtifact inspectCommittedArtifact(
        const std::filesystem::path& location, const RenderOutputDefinitionV2& definition,
        std::stop_token stop) = 0;
    // Removes what a render that stopped without cleaning up (its process ended) left staged
    // beside `destination`. Never fails.
    virtual void discardAbandonedStaging(
        const ResolvedRenderOutputDestination& destination) noexcept = 0;
};

}  // namespace mirel::render

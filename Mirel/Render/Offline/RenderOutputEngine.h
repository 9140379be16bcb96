#pragma once

#include "Mirel/Render/Jobs/RenderOutputRendering.h"

namespace mirel::render {

class FinalOutputPipeline;

// The renderer the job coordinator drives. Stills are rendered here: one frame of a fresh render
// session, encoded into a staged transaction beside the destination, validated and committed.
// Movies, image sequences and web animations go whole to the animated output pipeline. Every
// committed output is inspected before it is returned. Holds no per-job state, so several jobs
// may render at once.
class RenderOutputEngine final : public RenderOutputRendering {
public:
    explicit RenderOutputEngine(FinalOutputPipeline& pipeline);

    RenderOutputCapability capability(const RenderOutputDefinitionV2& requestedOutput,
                                      const scene::SceneDocument& document) override;
    void validateStorageAvailability(const RenderOutputExecutionRequest& request) override;
    // Failures reach the caller as ProjectOperationFailure (file-system errors mapped by the
    // render failure mapper) or support::OperationCancelled.
    RenderOutputCommittedArtifact render(const RenderOutputExecutionRequest& request,
                                         const std::function<void(double)>& progress,
                                         std::stop_token stop) override;
    // A regular file of at least one byte (not a link) for stills, movies and web animations;
    // for image sequences a folder whose visible entries are all such files, at least one.
    // Throws the artifact failure for an output that does not pass, or the file-system error
    // that kept it from being read. Changes nothing on disk.
    RenderOutputCommittedArtifact inspectCommittedArtifact(
        const std::filesystem::path& location, const RenderOutputDefinitionV2& requestedOutput,
        std::stop_token stop) override;
    void discardAbandonedStaging(
        const ResolvedRenderOutputDestination& destination) noexcept override;

    // "resource_integrity_failed", retryable: the committed output failed its final inspection
    // (after a render it stays where it was committed).
    static scene::ProjectOperationFailure artifactFailure();

private:
    std::filesystem::path renderStill(const RenderOutputExecutionRequest& request,
                                      const std::filesystem::path& destination,
                                      const std::function<void(double)>& progress,
                                      std::stop_token stop);

    FinalOutputPipeline& pipeline_;
};

}  // namespace mirel::render

/*
 * Supplies preview tests with frames and project snapshots made in memory, without drawing or
 * reading a project from disk. The frame source hands out sessions that all report to it, so its
 * counters and hook cover each session it made. The snapshot source checks the requested project
 * and revision against its one document before returning it.
 */
#include "Render/Preview/PreviewFakes.h"

#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing {
namespace {

// Holds a reference to the `FakeFrames` that made it, which must therefore outlive the session.
class FakeSession final : public FinalRenderSessionRendering {
public:
    FakeSession(FakeFrames& owner, OutputSize size) : owner_(owner), size_(size) {}
    engine::ImageData image(double, bool, std::stop_token stop) override {
        // The hook runs before the cancellation check, so a hook that requests a stop cancels the
        // very frame it was called for. It gets the number of finished frames, 0 for the first,
        // and a cancelled frame is not counted.
        if (owner_.beforeFrame) {
            owner_.beforeFrame(owner_.frames);
        }
        support::throwIfCancelled(stop);
        ++owner_.frames;
        engine::ImageData image;
        image.width = static_cast<int>(size_.width);
        image.height = static_cast<int>(size_.height);
        // Four bytes per pixel, alpha included, all 128: a 96 by 64 frame has 24576 bytes.
        image.bytes.assign(static_cast<std::size_t>(image.width * image.height) * 4, 128);
        return image;
    }

private:
    FakeFrames& owner_;
    OutputSize size_;
};

}  // namespace

std::unique_ptr<FinalRenderSessionRendering> FakeFrames::makeSession(
    const scene::SceneDocument&, const std::filesystem::path&, std::optional<OutputSize> outputSize,
    std::stop_token) {
    ++sessions;
    return std::make_unique<FakeSession>(*this, outputSize.value_or(OutputSize{64, 64}));
}

repository::LibraryProjectSnapshot FakeSnapshots::readLibraryProjectSnapshot(
    const scene::OpenLibraryProjectRequest& request, std::stop_token) {
    // Counted before the checks, so refused requests count as reads too.
    ++reads;
    if (request.projectID != document.projectID) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::projectNotFound,
                                             "The project was not found.", false, true);
    }
    // A request without an expected revision accepts whatever revision the document has.
    if (request.expectedRevision && *request.expectedRevision != document.revision) {
        throw scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::revisionConflict,
                                             "The project changed after the Dashboard was loaded.",
                                             true, true, document.revision);
    }
    repository::LibraryProjectSnapshot snapshot;
    snapshot.project.document = document;
    snapshot.project.projectURL = "file:///nonexistent/" + document.projectID + ".mirel/";
    snapshot.contentRoot = "/nonexistent";
    return snapshot;
}

}  // namespace mirel::render::testing

#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Render/Destinations/FileRenderAuthorizedOutputRegistry.h"
#include "Mirel/Render/Destinations/MirelRenderOutputDestinationResolver.h"
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"
#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"
#include "Mirel/Render/Jobs/RenderOutputRendering.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render::testing {

// A saved project with an opaque background, 6 s long, at revision 3.
scene::SceneDocument makeDocument(const std::string& projectID = "project_render");

// Hands out snapshots of one document whose package is `packagePath`.
class FakeSnapshotReader final : public repository::LibraryProjectSnapshotReading {
public:
    explicit FakeSnapshotReader(std::filesystem::path packagePath);
    repository::LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;
    scene::SceneDocument document;
    std::filesystem::path packagePath;
};

// A renderer that writes a real file: `frames` chunks into a staging file beside the
// destination (".<name>.mirel-staging"), one progress report per chunk, then 0.97 and 0.99, a
// check of the staged size, and one rename onto the destination (refusing to replace unless the
// destination allows it). Every render appends its job identifier to `renderLog`.
class FakeRenderer final : public RenderOutputRendering {
public:
    explicit FakeRenderer(std::filesystem::path renderLog);

    RenderOutputCapability capability(const RenderOutputDefinitionV2& requestedOutput,
                                      const scene::SceneDocument& document) override;
    void validateStorageAvailability(const RenderOutputExecutionRequest& request) override;
    RenderOutputCommittedArtifact render(const RenderOutputExecutionRequest& request,
                                         const std::function<void(double)>& progress,
                                         std::stop_token stop) override;
    RenderOutputCommittedArtifact inspectCommittedArtifact(
        const std::filesystem::path& location, const RenderOutputDefinitionV2& requestedOutput,
        std::stop_token stop) override;
    void discardAbandonedStaging(
        const ResolvedRenderOutputDestination& destination) noexcept override;

    static std::filesystem::path stagingPath(const std::filesystem::path& destination);

    std::filesystem::path renderLog;
    int frames = 4;
    std::size_t bytesPerFrame = 4096;
    std::chrono::milliseconds frameDelay{0};
    // Frame after which the render waits until stopped (or for ever when `ignoreStop`).
    std::optional<int> blockAfterFrame;
    bool ignoreStop = false;
    bool supported = true;
    // Thrown instead of committing, or (with `failAfterCommit`) once the output is in place.
    std::optional<scene::ProjectOperationFailure> failure;
    bool failAfterCommit = false;
    std::atomic<int> framesWritten{0};
};

// One job store, registry, resolver and renderer under a temporary folder.
struct RenderJobEnvironment {
    explicit RenderJobEnvironment(const std::filesystem::path& root);

    std::filesystem::path root;
    std::filesystem::path outputs;
    FileRenderOutputJobStore store;
    FileRenderAuthorizedOutputRegistry registry;
    MirelRenderOutputDestinationResolver resolver;
    FakeSnapshotReader snapshots;
    FakeRenderer renderer;

    std::unique_ptr<RenderOutputJobCoordinator> makeCoordinator(
        RenderOutputJobCoordinator::Timing timing = {});
};

// A movie request for the test project.
SubmitRenderOutputRequest movieRequest(
    const std::string& requestID,
    RenderOutputDestinationIntentV2 destination = RenderOutputDestinationIntentV2::managed());

// Polls `condition` every 5 ms for up to `limit`; answers whether it became true.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace mirel::render::testing

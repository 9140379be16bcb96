#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"

namespace mirel::render::testing {

// Sessions whose frames are solid grey; counts the frames and can run a hook before each.
class FakeFrames final : public FinalFrameRendering {
public:
    std::unique_ptr<FinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, std::stop_token stop) override;
    int sessions = 0;
    int frames = 0;
    std::function<void(int frame)> beforeFrame;
};

// One project at one revision, read from memory.
class FakeSnapshots final : public repository::LibraryProjectSnapshotReading {
public:
    explicit FakeSnapshots(scene::SceneDocument document) : document(std::move(document)) {}
    repository::LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;
    scene::SceneDocument document;
    int reads = 0;
};

}  // namespace mirel::render::testing

#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::render {

// An output size in pixels.
struct OutputSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const OutputSize&, const OutputSize&) = default;
};

// The frame renderer that holds the offline render resources shared by every export and builds
// one render session per export from them. Exports running at once call it from their own
// threads.
class FinalFrameRendering {
public:
    virtual ~FinalFrameRendering() = default;
    // A fully built session for a copy of `document`, reading the project's media below
    // `contentRoot`; `outputSize` absent means the canvas size. Throws ProjectOperationFailure
    // or support::OperationCancelled.
    virtual std::unique_ptr<FinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, std::stop_token stop) = 0;
};

}  // namespace mirel::render

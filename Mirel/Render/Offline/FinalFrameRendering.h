#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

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

// What an export tells the session it builds: the timeline times it renders, a folder for the
// session's temporary files, where the session's preparation before the first frame reports
// how far it is (a fraction from 0 to 1, on the calling thread), and the bytes the export's own
// output needs, which the temporary files leave free.
struct FinalExportPreparation {
    std::vector<double> timelineTimes;
    std::filesystem::path folder;
    std::function<void(double)> progress;
    std::int64_t reservedBytes = 0;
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
    // The same for an export that renders `preparation.timelineTimes`, which the session may
    // prepare for before its first frame. By default makeSession().
    virtual std::unique_ptr<FinalRenderSessionRendering> makeExportSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, const FinalExportPreparation& preparation,
        std::stop_token stop) {
        (void)preparation;
        return makeSession(document, contentRoot, outputSize, stop);
    }
};

}  // namespace mirel::render

#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Render/Output/WorkspaceRenderPreset.h"

namespace mirel::workspace {

// One preview still of the quick export: the revision and scene time it shows, the pixel size it
// is rendered at and the aspect ratio of the delivery it previews, in lowest terms. Sizes whose
// ratio cannot be drawn exactly within 64...2048 pixels fall back to 640 × 360, marked inexact.
struct WorkspaceRenderPreviewSelection {
    std::int64_t revision = 0;
    double timeSeconds = 0;
    std::int64_t width = 640;
    std::int64_t height = 360;
    std::int64_t aspectWidthUnits = 16;
    std::int64_t aspectHeightUnits = 9;
    bool supportsExactPreview = false;
    // Which verdicts of the project's media copies the still shows: a copy found missing,
    // changed or mended asks the renderer again.
    std::uint64_t mediaGeneration = 0;

    WorkspaceRenderPreviewSelection() = default;
    WorkspaceRenderPreviewSelection(std::int64_t revision, double timeSeconds,
                                    render::WorkspaceRenderSize targetSize);

    friend bool operator==(const WorkspaceRenderPreviewSelection&,
                           const WorkspaceRenderPreviewSelection&) = default;

    // "workspace_export_preview_r<revision>_t<time bits hex>_a<w>x<h>_<width>x<height>", followed
    // by "_m<media generation>" once it is above 0: the same selection always asks the renderer
    // with the same identifier.
    std::string requestID() const;
};

}  // namespace mirel::workspace

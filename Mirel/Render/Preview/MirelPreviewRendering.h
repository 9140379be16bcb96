#pragma once

#include <stop_token>

#include "Mirel/Render/Preview/RenderMirelPreviewRequest.h"

namespace mirel::repository {
struct LibraryProjectSnapshot;
}

namespace mirel::render {

// Renders (or replays) the preview stills of a validated request for a project snapshot.
class MirelPreviewRendering {
public:
    virtual ~MirelPreviewRendering() = default;
    // Throws ProjectOperationFailure, support::OperationCancelled, or the file and decoding
    // errors of a stored receipt.
    virtual RenderMirelPreviewResult renderPreview(
        const RenderMirelPreviewRequest& request, const repository::LibraryProjectSnapshot& project,
        std::stop_token stop) = 0;
};

}  // namespace mirel::render

#pragma once

#include <stop_token>

#include "Mirel/Render/Preview/RenderMirelPreviewRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {
class LibraryProjectSnapshotReading;
}

namespace mirel::render {

class MirelPreviewRendering;

// Preview stills of a saved revision: checks the request, reads a snapshot of the project (held
// until the stills are done, so the revision cannot change underneath), checks the times against
// the canvas duration and has the renderer make or replay the stills.
class RenderMirelPreviewUseCase {
public:
    static constexpr std::size_t kMaximumTimes = 8;
    static constexpr std::int64_t kMinimumSide = 64;
    static constexpr std::int64_t kMaximumSide = 2048;

    RenderMirelPreviewUseCase(repository::LibraryProjectSnapshotReading& snapshotReader,
                              MirelPreviewRendering& renderer);

    // Throws ProjectOperationFailure (a cancellation becomes the standard cancelled failure), or
    // the renderer's file and decoding errors.
    RenderMirelPreviewResult execute(const RenderMirelPreviewRequest& request,
                                     std::stop_token stop) const;

    // "invalid_operation": the request is outside the supported bounds (retryable).
    static scene::ProjectOperationFailure invalidRequest();

private:
    repository::LibraryProjectSnapshotReading& snapshotReader_;
    MirelPreviewRendering& renderer_;
};

}  // namespace mirel::render

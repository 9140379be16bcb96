/*
 * Guards the renderer: a request is checked against fixed limits first, then against the snapshot
 * it names, and only then rendered. The cheap checks come first, so a malformed request costs no
 * project read.
 */
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"

#include <cmath>

#include "Mirel/Render/Preview/MirelPreviewRendering.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

RenderMirelPreviewUseCase::RenderMirelPreviewUseCase(
    repository::LibraryProjectSnapshotReading& snapshotReader, MirelPreviewRendering& renderer)
    : snapshotReader_(snapshotReader), renderer_(renderer) {}

scene::ProjectOperationFailure RenderMirelPreviewUseCase::invalidRequest() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::invalidOperation,
        "The preview request is outside Mirel's supported bounds.", true, true, std::nullopt,
        "Choose one to eight in-range times and a preview up to 2048 pixels.");
}

RenderMirelPreviewResult RenderMirelPreviewUseCase::execute(
    const RenderMirelPreviewRequest& request, std::stop_token stop) const {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateExpectedRevision(request.expectedRevision);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    // Both ends are allowed: 64 and 2048 pass, 63 and 2049 fail.
    const auto inSide = [](std::int64_t side) {
        return side >= kMinimumSide && side <= kMaximumSide;
    };
    if (request.timesSeconds.empty() || request.timesSeconds.size() > kMaximumTimes ||
        !inSide(request.width) || !inSide(request.height)) {
        throw invalidRequest();
    }
    // Covers both the snapshot read and the rendering, as either can be stopped; callers get one
    // kind of cancelled failure for both.
    try {
        const repository::LibraryProjectSnapshot snapshot =
            snapshotReader_.readLibraryProjectSnapshot(
                {request.projectID, request.expectedRevision}, stop);
        const double duration = snapshot.project.document.canvas.duration;
        for (double time : request.timesSeconds) {
            // The finite test is needed because NaN compares false with both bounds and would slip
            // through. Zero and the duration itself are accepted: for a canvas of 10 seconds, 10
            // passes and 10.01 fails.
            if (!std::isfinite(time) || time < 0 || time > duration) {
                throw invalidRequest();
            }
        }
        return renderer_.renderPreview(request, snapshot, stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::render

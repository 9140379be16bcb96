/*
 * Builds the render session's failures and returns them without throwing, so the caller writes the
 * throw. The named functions only choose a text key and leave the rest to failure().
 */
#include "Mirel/Render/Session/FinalRenderFailures.h"

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

namespace mirel::render::FinalRenderFailures {

scene::ProjectOperationFailure failure(std::string_view messageKey) {
    // Only the message depends on the key. Code, flags and suggested action are the same for all
    // of these failures, so a caller cannot tell from the code which step failed.
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::resourceIntegrityFailed,
        RenderOutputDisplayTexts::text(messageKey), false, true, std::nullopt,
        RenderOutputDisplayTexts::text("workspace.export.restoreProjectAction"));
}

scene::ProjectOperationFailure invalidCanvas() {
    return failure("workspace.export.invalidCanvas");
}

scene::ProjectOperationFailure snapshotFailure() {
    return failure("workspace.export.snapshotFailure");
}

scene::ProjectOperationFailure backgroundFailure() {
    return failure("workspace.export.backgroundFailure");
}

scene::ProjectOperationFailure environmentFailure() {
    return failure("workspace.export.environmentFailure");
}

scene::ProjectOperationFailure deviceResourceFailure() {
    return failure("workspace.device.error.resources");
}

scene::ProjectOperationFailure labelRenderingFailure() {
    return failure("workspace.export.snapshotFailure");
}

}  // namespace mirel::render::FinalRenderFailures

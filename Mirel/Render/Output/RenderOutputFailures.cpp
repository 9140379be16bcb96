/*
 * Builds the failure values for rejected output settings and definitions, an oversized web
 * animation and an unusable colour space. Each function returns a new value and leaves the throw
 * to its caller. Nothing is cached here, so the looked-up texts are fetched again on every call.
 */
#include "Mirel/Render/Output/RenderOutputFailures.h"

#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

namespace mirel::render::RenderOutputFailures {

using scene::ProjectOperationFailure;

ProjectOperationFailure invalidSettings() {
    // Built in the interface language at the moment it is thrown, like the other export texts.
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::unsupportedFormat,
        RenderOutputDisplayTexts::text("workspace.export.invalidRequest"), true, true, std::nullopt,
        RenderOutputDisplayTexts::text("workspace.export.invalidRequestAction"));
}

// Both texts are fixed English literals, while the other three builders look theirs up by key.
ProjectOperationFailure invalidDefinition() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::unsupportedFormat,
                                   "The render output specification is not valid.", true, true,
                                   std::nullopt,
                                   "Provide supported dimensions, timing, and format settings.");
}

ProjectOperationFailure webPayloadTooLarge() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::unsupportedFormat,
        RenderOutputDisplayTexts::text("workspace.export.webPayloadTooLarge"), true, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.webPayloadTooLargeAction"));
}

// The first flag is false here and true in the other builders; it is what makes this failure not
// retryable.
ProjectOperationFailure unsupportedColorSpace() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::unsupportedFormat,
        RenderOutputDisplayTexts::text("workspace.export.unsupportedColorSpace"), false, true,
        std::nullopt,
        RenderOutputDisplayTexts::text("workspace.export.unsupportedColorSpaceAction"));
}

}  // namespace mirel::render::RenderOutputFailures

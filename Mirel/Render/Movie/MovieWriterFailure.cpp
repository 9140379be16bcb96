/*
 * Builds the project failures that movie export reports, looking up their texts by key at the
 * moment each one is made. One function translates a caught exception through the shared render
 * mapper and falls back to a movie failure; the other two take no input and return a fixed code
 * and text.
 */
#include "Mirel/Render/Movie/MovieWriterFailure.h"

#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

namespace mirel::render {

using scene::ProjectOperationFailure;

ProjectOperationFailure MovieWriterFailure::writerFailure(std::exception_ptr error) {
    if (error) {
        // An internalError from the mapper counts as not recognised, so its result is dropped in
        // favour of the movie text below. A destinationConflict, for example, is returned exactly
        // as mapped.
        ProjectOperationFailure failure = RenderSceneOutputFailureMapper::map(error);
        if (failure.code != ProjectOperationFailure::Code::internalError) {
            return failure;
        }
    }
    // Reached for a null error as well as for an unrecognised one.
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        RenderOutputDisplayTexts::text("workspace.export.movieEncodingFailure"), true, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.retryAction"));
}

ProjectOperationFailure MovieWriterFailure::unsupportedSettingsFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::unsupportedFormat,
        RenderOutputDisplayTexts::text("workspace.export.outputUnavailable"), false, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.outputUnavailableAction"));
}

ProjectOperationFailure MovieWriterFailure::destinationConflictFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::destinationConflict,
        RenderOutputDisplayTexts::text("workspace.export.destinationConflict"), true, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.destinationConflictAction"));
}

}  // namespace mirel::render

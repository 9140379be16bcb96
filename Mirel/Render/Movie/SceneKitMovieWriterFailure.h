#pragma once

#include <exception>
#include <functional>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// Turns any error of the render path into a project failure (the render failure mapper). The
// movie writers take it from their owner; without one only project failures are recognised.
using RenderFailureMapping = std::function<scene::ProjectOperationFailure(std::exception_ptr)>;

namespace SceneKitMovieWriterFailure {
// The failure a movie writer throws for `error` (null for none): a failure the mapping
// recognises (any code but "internal_error") is kept; anything else becomes the movie encoding
// failure ("internal_error", retryable, with the retry action), in the interface language.
scene::ProjectOperationFailure writerFailure(std::exception_ptr error,
                                             const RenderFailureMapping& mapping = {});
// The output this machine cannot produce ("unsupported_format", not retryable).
scene::ProjectOperationFailure unsupportedSettingsFailure();
// Something already stands at the destination ("destination_conflict", retryable).
scene::ProjectOperationFailure destinationConflictFailure();
}  // namespace SceneKitMovieWriterFailure

}  // namespace mirel::render

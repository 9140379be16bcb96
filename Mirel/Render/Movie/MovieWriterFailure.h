#pragma once

#include <exception>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

namespace MovieWriterFailure {
// The failure a movie writer throws for `error` (null for none): a failure the render failure
// mapper recognises (any code but "internal_error") is kept; anything else becomes the movie
// encoding failure ("internal_error", retryable, with the retry action), in the interface language.
scene::ProjectOperationFailure writerFailure(std::exception_ptr error);
// The output this machine cannot produce ("unsupported_format", not retryable).
scene::ProjectOperationFailure unsupportedSettingsFailure();
// Something already stands at the destination ("destination_conflict", retryable).
scene::ProjectOperationFailure destinationConflictFailure();
}  // namespace MovieWriterFailure

}  // namespace mirel::render

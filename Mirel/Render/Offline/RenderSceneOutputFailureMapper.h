#pragma once

#include <exception>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// Turns any error of the render path into the one failure the user sees. Typed failures pass
// unchanged, a cancellation becomes the shared cancelled failure, and a few file-system
// conditions (errno values of system errors, file operation failures and safe-read failures) are
// recognised anywhere in the chain of nested exceptions, outermost first; everything else is the
// internal failure. Pure apart from reading the interface language; callable from any thread.
namespace RenderSceneOutputFailureMapper {

// Never fails.
scene::ProjectOperationFailure map(std::exception_ptr error);

// The error and the exceptions nested in it (std::nested_exception), outermost first: at most 16,
// never the same exception twice.
std::vector<std::exception_ptr> errorChain(std::exception_ptr error);

// "resource_unavailable", retryable: no room on the destination volume.
scene::ProjectOperationFailure insufficientStorageFailure();
// "resource_integrity_failed", not retryable: a file the render needs is gone.
scene::ProjectOperationFailure missingResourceFailure();
// "internal_error", retryable: the fallback of the render path.
scene::ProjectOperationFailure internalFailure();

}  // namespace RenderSceneOutputFailureMapper

}  // namespace mirel::render

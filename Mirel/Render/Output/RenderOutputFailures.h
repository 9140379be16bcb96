#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// The failures the output records and settings raise.
namespace RenderOutputFailures {
// A flat setting outside what any output can produce ("unsupported_format", retryable).
scene::ProjectOperationFailure invalidSettings();
// Requested output settings that do not fit their kind or the timeline ("unsupported_format",
// retryable).
scene::ProjectOperationFailure invalidDefinition();
// A web animation over its byte budget ("unsupported_format", retryable), in the interface
// language.
scene::ProjectOperationFailure webPayloadTooLarge();
// A canvas colour space no output can be written in ("unsupported_format", not retryable), in
// the interface language.
scene::ProjectOperationFailure unsupportedColorSpace();
}  // namespace RenderOutputFailures

}  // namespace mirel::render

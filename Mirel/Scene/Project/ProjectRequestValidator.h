#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"
#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// The checks every use case and the repository run before they touch a project. Each returns
// normally (some with a normalised copy) or throws ProjectOperationFailure; none has side effects.
// Characters are extended grapheme clusters; byte counts are UTF-8 lengths.
namespace ProjectRequestValidator {

// "cancelled", "The project operation was cancelled.", retryable, project unchanged.
const ProjectOperationFailure& cancelledFailure();

// 1 to 128 characters, no "..", only letters, marks, digits (any script), "-", "_" and ".".
void validateRequestID(std::string_view requestID);
// A library project identifier: "project_" and more, at most 180 ASCII characters, no "..",
// only ASCII letters, digits, "-", "." and "_".
void validateProjectID(std::string_view projectID);
// "revision_conflict", "The selected project revision is invalid." for a negative revision.
void validateExpectedRevision(std::int64_t expectedRevision);
// The name without surrounding white space and line breaks: 1 to 120 characters, at most 1024
// bytes, no control or format character.
std::string validatedName(std::string_view name);
// The canvas range of the scene document, as a project failure.
void validateCanvas(const SceneDocument::Canvas& canvas);

OpenLibraryProjectRequest validated(const OpenLibraryProjectRequest& request);
MoveProjectToTrashRequest validated(const MoveProjectToTrashRequest& request);
// Checks the source (a file URL of a ".mirel" package), then the identifier, then trims the name.
ImportMirelProjectCopyRequest validated(const ImportMirelProjectCopyRequest& request);

}  // namespace ProjectRequestValidator

}  // namespace mirel::scene

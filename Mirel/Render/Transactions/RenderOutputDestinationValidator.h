#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Render/Transactions/FileIdentity.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// A checked destination of a one-file output.
struct RenderOutputDestination {
    std::filesystem::path url;  // canonical: links in the parent path resolved
    FileIdentity packageIdentity;
    FileIdentity parentIdentity;
    std::optional<FileIdentity> destinationIdentity;  // of an item already there
};

// The destination checks of the one-file output transaction: an absolute path in a writable
// folder, outside the project package, naming nothing or a regular file.
namespace RenderOutputDestinationValidator {

// Throws destination-unavailable, project-unavailable or package-denied.
RenderOutputDestination validate(const std::filesystem::path& destination,
                                 const std::filesystem::path& projectURL);

// The project package as a canonical folder with its identity; throws project-unavailable.
std::pair<std::filesystem::path, FileIdentity> canonicalPackage(
    const std::filesystem::path& projectURL);

// Whether `path` is `ancestor` or lies below it, by whole path components after standardising.
bool isSameOrDescendant(const std::filesystem::path& path, const std::filesystem::path& ancestor);

// "permission_denied", retryable.
scene::ProjectOperationFailure destinationUnavailableFailure();
// "project_unreadable", not retryable.
scene::ProjectOperationFailure projectUnavailableFailure();
// "permission_denied", retryable: the output would land in or on the project package.
scene::ProjectOperationFailure packageDeniedFailure();

}  // namespace RenderOutputDestinationValidator

}  // namespace mirel::render

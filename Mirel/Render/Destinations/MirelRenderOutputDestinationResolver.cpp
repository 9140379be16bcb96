/*
 * Turns a render's destination intent into a concrete location, an overwrite permission and a
 * recovery policy. A managed intent gets a name built from the job identifier, inside a folder for
 * the project under managedRoot_, and that name must still be free. Any other intent is looked up
 * through the authorized references, then checked for a fitting extension and for distance from
 * the protected folders. resolveDestination holds the mutex throughout, and refusals leave it as
 * exceptions.
 */
#include "Mirel/Render/Destinations/MirelRenderOutputDestinationResolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "Mirel/Render/Destinations/RenderAuthorizedOutputReferenceResolving.h"
#include "Mirel/Render/Jobs/RenderPrivateDirectory.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

ProjectOperationFailure unsafe() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::permissionDenied,
                                   "The render destination is unavailable or unsafe.", true, true,
                                   std::nullopt, "Choose an authorized output destination.");
}

// A file name whose extension is not the one the output's format writes.
ProjectOperationFailure nameMismatch() {
    // Refused with the code and flags of any other refused destination; only the sentence names
    // the cause.
    return ProjectOperationFailure(ProjectOperationFailure::Code::permissionDenied,
                                   "The file name does not end with the export format's extension.",
                                   true, true, std::nullopt,
                                   "Choose the file again with the format's extension.");
}

ProjectOperationFailure managedConflict() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::destinationConflict,
                                   "The managed render destination already exists.", false, true,
                                   std::nullopt,
                                   "Submit the render with a new request identifier.");
}

// The path with its existing leading part's links resolved.
std::filesystem::path resolvedLinks(const std::filesystem::path& path) {
    // The error_code overload reports a failed resolution without throwing; the path is then
    // standardized with its links unresolved.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return RenderFileURL::standardizedPath(error ? path : resolved);
}

// Compares whole components, not characters: /a/b is a prefix of /a/b/c and of itself, but not of
// /a/bc. An empty prefix has no components and so matches every path.
bool hasPrefix(const std::filesystem::path& path, const std::filesystem::path& prefix) {
    auto pathIt = path.begin();
    for (auto prefixIt = prefix.begin(); prefixIt != prefix.end(); ++prefixIt, ++pathIt) {
        if (pathIt == path.end() || *pathIt != *prefixIt) {
            return false;
        }
    }
    return true;
}

bool isImageSequence(const RenderOutputDefinitionV2& requestedOutput) {
    return std::holds_alternative<RenderImageSequenceDefinitionV2>(requestedOutput.payload);
}

}  // namespace

// The root is standardized because managedDestination compares a standardized parent folder with a
// path built from it. The references pointer may be null, in which case only managed intents can
// be resolved.
MirelRenderOutputDestinationResolver::MirelRenderOutputDestinationResolver(
    std::filesystem::path managedRoot,
    RenderAuthorizedOutputReferenceResolving* authorizedReferences,
    std::vector<std::filesystem::path> applicationRoots)
    : managedRoot_(RenderFileURL::standardizedPath(managedRoot)),
      authorizedReferences_(authorizedReferences),
      applicationRoots_(std::move(applicationRoots)) {}

// The name depends only on the job identifier and the output definition, so a second call for the
// same job and output arrives at the same path and meets the conflict check in managedDestination.
std::string MirelRenderOutputDestinationResolver::managedOutputName(
    const std::string& jobID, const RenderOutputDefinitionV2& requestedOutput) {
    if (const auto* still = requestedOutput.stillImage()) {
        return jobID + "." + std::string(toString(still->format));
    }
    if (const auto* movie = std::get_if<RenderMovieDefinitionV2>(&requestedOutput.payload)) {
        return jobID + "." + std::string(toString(movie->container));
    }
    if (isImageSequence(requestedOutput)) {
        return jobID + "-frames";
    }
    return jobID + ".json";
}

// Looks only at the name, not at the disk. An image sequence needs just a non-empty name, since
// its output is a folder and carries no extension rule.
void MirelRenderOutputDestinationResolver::validateShape(
    const std::filesystem::path& location, const RenderOutputDefinitionV2& requestedOutput) {
    const std::string name = location.filename().string();
    if (name.empty()) {
        throw unsafe();
    }
    std::string extension = location.extension().string();
    // The extension still has its leading dot here; ".MP4" becomes "MP4" and then "mp4" before it
    // is compared.
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    bool fits = true;
    if (const auto* still = requestedOutput.stillImage()) {
        fits = accepts(still->format, extension);
    } else if (const auto* movie = std::get_if<RenderMovieDefinitionV2>(&requestedOutput.payload)) {
        fits = extension == toString(movie->container);
    } else if (!isImageSequence(requestedOutput)) {
        fits = extension == "json";
    }
    if (!fits) {
        throw nameMismatch();
    }
}

std::filesystem::path MirelRenderOutputDestinationResolver::managedDestination(
    const std::string& projectID, const std::string& jobID,
    const RenderOutputDefinitionV2& requestedOutput) {
    // The root is prepared before the project folder because the second lies inside the first.
    RenderPrivateDirectory::prepare(managedRoot_, true);
    const std::filesystem::path projectFolder = managedRoot_ / projectID;
    RenderPrivateDirectory::prepare(projectFolder, false);
    const std::filesystem::path location =
        RenderFileURL::standardizedPath(projectFolder / managedOutputName(jobID, requestedOutput));
    // A job identifier containing a separator would move the file: "a/b" gives the parent
    // projectFolder/a, which differs from projectFolder and is refused.
    if (location.parent_path() != projectFolder) {
        throw unsafe();
    }
    struct stat status {};
    // lstat does not follow links, so a dangling link also counts as present. A link is refused as
    // unsafe; any other entry means the name is taken, and nothing is overwritten.
    if (::lstat(location.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            throw unsafe();
        }
        throw managedConflict();
    }
    validateShape(location, requestedOutput);
    return location;
}

// Keeps an authorized output out of the project package, the managed root and the application
// roots. Both sides have their links resolved first, so a folder reached through a link is
// compared by its real place.
void MirelRenderOutputDestinationResolver::validateProtectedRoots(
    const std::filesystem::path& location, const std::filesystem::path& projectPackage,
    const RenderOutputDefinitionV2& requestedOutput) const {
    std::vector<std::filesystem::path> roots{projectPackage, managedRoot_};
    roots.insert(roots.end(), applicationRoots_.begin(), applicationRoots_.end());
    // Only the parent's links are resolved; the last name is appended unchanged because the output
    // itself may not exist yet.
    const std::filesystem::path candidate = RenderFileURL::standardizedPath(
        resolvedLinks(location.parent_path()) / location.filename());
    for (const auto& root : roots) {
        // An empty root would be a prefix of every candidate and so refuse every destination.
        if (root.empty()) {
            continue;
        }
        const std::filesystem::path resolvedRoot = resolvedLinks(root);
        // A sequence writes a folder, so the reverse direction counts as well: an output folder
        // /work is refused when a protected root is /work/project, because it would enclose that
        // root.
        if (hasPrefix(candidate, resolvedRoot) ||
            (isImageSequence(requestedOutput) && hasPrefix(resolvedRoot, candidate))) {
            throw unsafe();
        }
    }
}

ResolvedRenderOutputDestination MirelRenderOutputDestinationResolver::resolveDestination(
    const RenderOutputDestinationIntentV2& intent, const std::string& jobID,
    const std::string& projectID, const std::string& requestID,
    const RenderOutputDefinitionV2& requestedOutput, const std::filesystem::path& projectPackage) {
    const std::lock_guard guard(mutex_);
    // The project identifier becomes a folder name in managedDestination, so it is validated
    // before any path is built from it.
    scene::ProjectRequestValidator::validateProjectID(projectID);
    scene::ProjectRequestValidator::validateRequestID(requestID);
    if (intent.isManaged()) {
        // validateProtectedRoots is left out on this branch: managedRoot_ is one of its roots, so
        // it would refuse every managed location. Overwriting is off, in line with the exclusive
        // creation policy.
        const auto location = managedDestination(projectID, jobID, requestedOutput);
        return {RenderFileURL::fromPath(location, isImageSequence(requestedOutput)), false,
                RenderOutputRecoveryPolicy::exclusiveManagedCreation};
    }
    if (authorizedReferences_ == nullptr) {
        throw unsafe();
    }
    const std::filesystem::path location =
        RenderFileURL::standardizedPath(authorizedReferences_->resolveAuthorizedOutputReference(
            intent.authorizedFileReference->id));
    // The shape is checked first, so a wrong extension inside a protected folder is reported as a
    // name mismatch. Overwriting follows the reference in the intent, and no recovery policy
    // applies.
    validateShape(location, requestedOutput);
    validateProtectedRoots(location, projectPackage, requestedOutput);
    return {RenderFileURL::fromPath(location, isImageSequence(requestedOutput)),
            intent.authorizedFileReference->allowsOverwrite, RenderOutputRecoveryPolicy::none};
}

}  // namespace mirel::render

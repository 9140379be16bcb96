/*
 * Copies a template into a new project, with the identity and request checks made before the try
 * block and everything that calls a collaborator inside it. The trimmed template ID is the one
 * value that ties the steps together: it is installed, looked up and then compared with the
 * descriptor that comes back. Only a descriptor that passes isValid reaches the repository,
 * reduced to the fields needed for the copy. Exceptions from the try block go through
 * rethrowMapped, while those of the earlier checks reach the caller unchanged.
 */
#include "Mirel/Dashboard/Creation/CreateProjectFromTemplateUseCase.h"

#include <algorithm>

#include "Mirel/Dashboard/Creation/BundledProjectTemplateDescriptorProviding.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Repository/Creation/TemplateProjectCreating.h"
#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Library/ResourceInstallationResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard {

namespace {

using Failure = scene::ProjectOperationFailure;
using ProjectFailureCode = scene::ProjectOperationFailure::Code;
using DashboardCreationText::isBounded;
using DashboardCreationText::isSafeIdentifier;
using DashboardCreationText::throwIfCancelled;

// Thrown ahead of the try block, so it is not mapped.
const Failure& invalidTemplateIDFailure() {
    static const Failure failure(ProjectFailureCode::resourceUnavailable,
                                 "The selected project template identity is invalid.", false, true,
                                 std::nullopt,
                                 "Reload the Dashboard and choose a listed template.");
    return failure;
}

// For an ID that is well formed but has no descriptor.
const Failure& templateNotFoundFailure() {
    static const Failure failure(ProjectFailureCode::resourceUnavailable,
                                 "The selected project template is unavailable.", false, true,
                                 std::nullopt, "Reload the Dashboard and choose another template.");
    return failure;
}

// For a descriptor that was found but fails isValid.
const Failure& templateIntegrityFailure() {
    static const Failure failure(ProjectFailureCode::resourceIntegrityFailed,
                                 "The bundled project template failed integrity validation.", false,
                                 true, std::nullopt,
                                 "Reinstall Mirel or update to a valid application build.");
    return failure;
}

// Not thrown directly here; it is the fallback handed to rethrowMapped.
const Failure& catalogUnavailableFailure() {
    static const Failure failure(ProjectFailureCode::resourceUnavailable,
                                 "The bundled project template catalog is unavailable.", true, true,
                                 std::nullopt,
                                 "Retry, then reinstall Mirel if the problem continues.");
    return failure;
}

// A SHA-256 digest in hex has 64 digits. Uppercase digits are refused, so a digest has a single
// accepted spelling.
bool isLowercaseDigest(const std::string& digest) {
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The ID comparison catches a descriptor that belongs to another template. An absent localized
// name is accepted, but one that is present must meet the same bound as the plain name. The
// package location must be absolute, so it does not depend on the working directory.
bool isValid(const BundledProjectTemplateDescriptor& descriptor, const std::string& templateID) {
    const DashboardTemplateSummary& summary = descriptor.summary;
    return summary.id == templateID && isSafeIdentifier(summary.id, 240) &&
           isBounded(summary.name, 160) &&
           (!summary.localizedName || isBounded(*summary.localizedName, 160)) &&
           isBounded(summary.source, 240) && isSafeIdentifier(summary.packID, 180) &&
           isBounded(summary.packVersion, 80) && isBounded(summary.licenseReference, 240) &&
           descriptor.packageURL.is_absolute() && isLowercaseDigest(descriptor.payloadSHA256);
}

}  // namespace

// Keeps references and a pointer without owning them, so the collaborators must outlive this
// object; a null installer turns installation off.
CreateProjectFromTemplateUseCase::CreateProjectFromTemplateUseCase(
    BundledProjectTemplateDescriptorProviding& templateProvider,
    repository::TemplateProjectCreating& projectCreator,
    scene::ResourceAccessInstalling* resourceInstaller)
    : templateProvider_(templateProvider),
      projectCreator_(projectCreator),
      resourceInstaller_(resourceInstaller) {}

CreateProjectFromTemplateResult CreateProjectFromTemplateUseCase::execute(
    const CreateProjectFromTemplateRequest& request, std::stop_token stop) const {
    // An ID of " t1 " becomes "t1". Use this copy from here on, because isValid compares it
    // exactly with the descriptor's ID.
    const std::string templateID = support::trimmingWhitespaceAndNewlines(request.templateID);
    if (!isSafeIdentifier(templateID, 240)) {
        throw invalidTemplateIDFailure();
    }
    // Runs outside the try block, so a rejected name or request ID is thrown just as the validator
    // made it.
    const std::string name = scene::ProjectRequestValidator::validatedName(request.name);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);

    try {
        throwIfCancelled(stop);
        // Installation comes before the lookup, so the descriptor is read after the installer has
        // finished. The second check catches a stop requested while it ran.
        if (resourceInstaller_ != nullptr) {
            throwIfCancelled(stop);
            resourceInstaller_->installResource(
                scene::ResourceAccessAuthorizationRequest{
                    templateID, scene::ResourceAccessKind::templateResource,
                    scene::ResourceAccessOperation::createFromTemplate, request.requestID},
                [](const scene::ResourceInstallationProgress&) {}, stop);
            throwIfCancelled(stop);
        }
        const std::optional<BundledProjectTemplateDescriptor> descriptor =
            templateProvider_.loadProjectTemplateDescriptor(templateID, stop);
        if (!descriptor) {
            throw templateNotFoundFailure();
        }
        if (!isValid(*descriptor, templateID)) {
            throw templateIntegrityFailure();
        }
        // Last check of the token here; from the next call on, cancellation is up to the
        // repository.
        throwIfCancelled(stop);
        repository::CreateProjectFromTemplatePersistenceRequest persistence;
        // Filled by position as ID, pack ID and pack version. The names, source and license stay
        // out of the request, but the caller gets them in the returned summary.
        persistence.templateDescriptor.summary = {
            descriptor->summary.id, descriptor->summary.packID, descriptor->summary.packVersion};
        persistence.templateDescriptor.packageURL = descriptor->packageURL;
        persistence.templateDescriptor.payloadSHA256 = descriptor->payloadSHA256;
        persistence.projectName = name;
        persistence.requestID = request.requestID;
        return {projectCreator_.createProjectFromTemplate(persistence, stop), descriptor->summary};
    } catch (...) {
        // Nothing follows the catch block, so this call must end by throwing.
        DashboardCreationText::rethrowMapped(std::current_exception(), stop,
                                             catalogUnavailableFailure());
    }
}

}  // namespace mirel::dashboard

/*
 * Creates a library project from a template package: the template is checked and read, its
 * document is rewritten as a new project, and a receipt ties the outcome to the request
 * identifier. Preparation comes before the receipt lookup, because the request's fingerprint
 * includes the digest of the template document and a snapshot of its assets. The lookup then
 * either replays an earlier result or lets the staged creator commit the prepared document and
 * files. Failures caused by the template's content are turned into one "template incomplete"
 * failure on the way out, and cancellation stays distinct from them during preparation.
 */
#include "Mirel/Repository/Creation/TemplateProjectCreator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Creation/ProjectCreationSupport.h"
#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Library/MirelBundledResources.h"
#include "Mirel/Repository/Library/MirelInstalledResourceLocator.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Repository/MediaImport/ImportedFilePreparer.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneDocumentCodec;

namespace {

// Document-content failures that, raised while a template is prepared or staged, mean the
// template itself is broken.
bool isTemplateContentFailure(ProjectOperationFailure::Code code) {
    using Code = ProjectOperationFailure::Code;
    // Codes not listed here reach the caller unchanged, so a new document-content code has to be
    // added to this list to count as a broken template.
    switch (code) {
        case Code::invalidCanvas:
        case Code::invalidCamera:
        case Code::invalidBackground:
        case Code::invalidEnvironment:
        case Code::invalidDevice:
        case Code::invalidDeviceAppearance:
        case Code::invalidDeviceTransform:
        case Code::invalidDirectionalLabels:
        case Code::deviceNotFound:
        case Code::duplicateEntityID:
        case Code::targetDeviceRequired:
        case Code::invalidAnimationClip:
        case Code::animationClipNotFound:
        case Code::animationClipOverlap:
        case Code::unsupportedFormat:
        case Code::projectUnreadable:
            return true;
        default:
            return false;
    }
}

// Used both in prepareTemplate and around the whole creation, so a failure can pass through twice;
// the second pass gives the same result as the first.
ProjectOperationFailure templateMapped(const ProjectOperationFailure& failure) {
    return isTemplateContentFailure(failure.code) ? ProjectCreationFailures::templateIncomplete()
                                                  : failure;
}

}  // namespace

// Either resource pointer may be null, which switches off that source of templates; with both
// null, validatedTemplatePackage refuses every package.
TemplateProjectCreator::TemplateProjectCreator(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const RequestReceiptStore& receipts, const ProjectMediaFileCheck& media,
    const StagedPackageCreator& creator, const MirelBundledResources* bundledResources,
    const MirelInstalledResourceLocator* installedResources)
    : layout_(layout),
      locks_(locks),
      receipts_(receipts),
      media_(media),
      creator_(creator),
      bundledResources_(bundledResources),
      installedResources_(installedResources) {}

ProjectCreationResult TemplateProjectCreator::createProjectFromTemplate(
    const CreateProjectFromTemplatePersistenceRequest& request, std::stop_token stop) {
    try {
        // The validated name, not the raw one, goes into both the document and the fingerprint, so
        // the two agree. A bad name or request identifier fails here, before a lock is taken and
        // outside the template mapping.
        const std::string name = scene::ProjectRequestValidator::validatedName(request.projectName);
        scene::ProjectRequestValidator::validateRequestID(request.requestID);
        std::optional<ProjectCreationResult> outcome;
        // Preparation, receipt lookup and creation share one hold of the request's lock, so a
        // second call with the same identifier cannot come between the lookup and the creation.
        // The commit takes the project lock inside it, giving the order request lock, then project
        // lock.
        locks_.withRequestLock(request.requestID, stop, [&] {
            try {
                support::throwIfCancelled(stop);
                // A fresh identifier on each attempt, and therefore kept out of the fingerprint:
                // with it, a retry could never match its own receipt. On a replay this identifier
                // is simply dropped.
                const std::string projectID = ProjectCreationSupport::newLibraryProjectID();
                const PreparedTemplate prepared =
                    prepareTemplate(request.templateDescriptor, projectID, name, stop);
                const DashboardTemplateSummary& summary = request.templateDescriptor.summary;
                // Everything that makes two requests the same one. Repeating a request identifier
                // with the name "B" instead of "A" gives another fingerprint, while the creation
                // time is left out so that a later retry still matches.
                JSONObject identity;
                identity.set("templateID", summary.id);
                identity.set("packID", summary.packID);
                identity.set("packVersion", summary.packVersion);
                identity.set("payloadSHA256", request.templateDescriptor.payloadSHA256);
                identity.set("projectName", name);
                identity.set("sourceDocumentSHA256", prepared.documentSHA256);
                identity.set("assets", ProjectCreationSupport::assetSnapshots(prepared.files));
                const std::string fingerprint = RequestReceiptStore::fingerprint(
                    RequestKind::createFromTemplate, JSONValue(identity));
                if (auto replayed = receipts_.replayedResult(
                        request.requestID, RequestKind::createFromTemplate, fingerprint)) {
                    // A stop requested by now wins even though a finished result is at hand.
                    support::throwIfCancelled(stop);
                    outcome = std::move(*replayed);
                    return;
                }
                // The first callback builds the result from the prepared document, the second puts
                // the package in place. Both use the same `prepared`, so the result describes the
                // document that is committed.
                outcome = receipts_.performReceiptedCreation(
                    request.requestID, RequestKind::createFromTemplate, fingerprint,
                    [&] {
                        return ProjectCreationSupport::createdProjectResult(prepared.document,
                                                                            request.requestID);
                    },
                    [&] { creator_.commit(prepared.document, prepared.files, stop); });
            } catch (const ProjectOperationFailure& failure) {
                throw templateMapped(failure);
            } catch (const scene::SceneDomainFailure& failure) {
                // Converted first, because templateMapped decides by the operation failure's code.
                throw templateMapped(ProjectOperationFailure(failure));
            }
        });
        return std::move(*outcome);
    } catch (...) {
        // Must stay inside the handler, where std::current_exception still refers to the failure
        // being mapped.
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

TemplateProjectCreator::PreparedTemplate TemplateProjectCreator::prepareTemplate(
    const BundledProjectTemplateDescriptor& descriptor, const std::string& projectID,
    const std::string& projectName, std::stop_token stop) const {
    try {
        const fs::path package = validatedTemplatePackage(descriptor);
        // Read once: the digest is taken from the very bytes that are decoded below, so the file
        // cannot change between the check and the decoding.
        const std::string bytes = SourcePackageReader::readSourceDocument(package);
        support::throwIfCancelled(stop);
        PreparedTemplate prepared;
        prepared.documentSHA256 = support::sha256Hex(bytes);
        // A plain string comparison, so the descriptor's digest has to use the same letter case as
        // sha256Hex.
        if (prepared.documentSHA256 != descriptor.payloadSHA256) {
            throw ProjectCreationFailures::templateIncomplete();
        }
        const SceneDocumentCodec codec;
        // Decoded under the template's identity rules; the library rules are applied only after
        // the identifier has been replaced.
        SceneDocument document =
            codec.decode(bytes, SceneDocumentCodec::IdentityContext::templateProject);
        support::throwIfCancelled(stop);
        media_.validateBackgroundAssetFiles(document, package, true, stop);
        layout_.packageURL(projectID);
        // Taken once, so that the creation and update times of the new project are equal.
        const auto timestamp = support::nowWholeSeconds();

        document.projectID = projectID;
        const SceneDocument::SchemaVersion& current = SceneDocument::SchemaVersion::current();
        document.schemaVersion.major = current.major;
        document.schemaVersion.minor = current.minor;
        // The new project starts its own count: a template saved at revision 7 still yields
        // revision 0.
        document.revision = 0;
        document.metadata.name = projectName;
        document.metadata.createdAt = timestamp;
        document.metadata.updatedAt = timestamp;
        document = scene::SceneProjectCreationSourceProjection::applying(
            {scene::SceneProjectCreationSource::Template{descriptor.summary.id}}, document);
        prepared.files = ImportedFilePreparer::prepareImportedFiles(document, package, stop);
        // Runs after the last change to the document, so what is checked is what the commit will
        // write.
        codec.validate(document, SceneDocumentCodec::IdentityContext::libraryProject);
        support::throwIfCancelled(stop);
        prepared.document = std::move(document);
        return prepared;
    } catch (const support::OperationCancelled&) {
        // Has to come before the catch-all, which would otherwise report a cancelled creation as
        // an incomplete template.
        throw;
    } catch (const ProjectOperationFailure& failure) {
        throw templateMapped(failure);
    } catch (...) {
        // File system and decoding errors end here too: a missing package makes lstat fail below,
        // and the caller sees an incomplete template, not the errno.
        throw ProjectCreationFailures::templateIncomplete();
    }
}

fs::path TemplateProjectCreator::validatedTemplatePackage(
    const BundledProjectTemplateDescriptor& descriptor) const {
    const fs::path standardized = ProjectLibraryLayout::standardized(descriptor.packageURL);
    struct stat status {};
    // lstat does not follow a link in the last path component, so a linked package fails the
    // directory test; links higher up show only in the comparison with the resolved path.
    if (::lstat(standardized.c_str(), &status) != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, standardized,
                                            errno);
    }
    const fs::path resolved = SourcePackageReader::resolvedLocation(standardized);
    // A link anywhere in the package's path is refused, not followed.
    if (!S_ISDIR(status.st_mode) || resolved != standardized) {
        throw ProjectCreationFailures::templateIncomplete();
    }
    if (installedResources_ != nullptr) {
        const auto payload = installedResources_->templatePayloadDirectory(
            descriptor.summary.id, descriptor.summary.packVersion);
        // An installed template must be exactly the folder located for its identifier and version.
        // Otherwise control falls through to the rules for bundled templates, whose extension and
        // location checks do not apply to this return.
        if (payload && ProjectLibraryLayout::standardized(*payload) == resolved) {
            return resolved;
        }
    }
    const auto root = bundledResources_ != nullptr ? bundledResources_->root() : std::nullopt;
    if (!root) {
        throw ProjectCreationFailures::templateIncomplete();
    }
    std::string extension = resolved.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // extension() keeps the leading dot, so "Demo.MIREL" is compared as ".mirel".
    if (extension != ProjectLibraryLayout::kPackageExtension ||
        !ProjectLibraryLayout::isDescendant(resolved, *root)) {
        throw ProjectCreationFailures::templateIncomplete();
    }
    SourcePackageReader::validateSourcePackage(resolved);
    return resolved;
}

}  // namespace mirel::repository

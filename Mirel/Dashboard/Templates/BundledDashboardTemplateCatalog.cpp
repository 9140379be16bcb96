/*
 * Serves the bundled templates from one verified index that loadIndex builds by scanning the
 * catalog folder on first use. templates and loadProjectTemplateDescriptor take the mutex and then
 * go through loadIndex; the first turns failures into a warning beside an empty list, the second
 * into operation failures. When an installed copy of the requested template is found,
 * installedDescriptor checks it against the digest held in the index before its folder is handed
 * out. Cancellation leaves the cache as it was, so a later call can start the scan again.
 */
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalog.h"

#include <sys/stat.h>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateAssetValidator.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogScanner.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace fs = std::filesystem;

namespace mirel::dashboard {

namespace {

namespace Scanner = BundledDashboardTemplateCatalogScanner;
using Error = BundledDashboardTemplateCatalogLoadError;
using scene::ProjectOperationFailure;

ProjectOperationFailure operationFailure(Error error) {
    if (error == Error::unavailable) {
        return ProjectOperationFailure(ProjectOperationFailure::Code::resourceUnavailable,
                                       "The bundled template catalog is unavailable.", false, true,
                                       std::nullopt, "Reinstall Mirel and try again.");
    }
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled template catalog failed integrity validation.",
                                   false, true, std::nullopt, "Reinstall Mirel and try again.");
}

}  // namespace

// The locator is kept as a plain pointer and is not owned, so it has to outlive the catalog. No
// file is touched here; scanning waits for the first call that needs the index.
BundledDashboardTemplateCatalog::BundledDashboardTemplateCatalog(
    std::optional<fs::path> resourceRoot, std::optional<fs::path> catalogDirectory,
    const catalog::InstalledResourceLocating* installed)
    : resourceRoot_(std::move(resourceRoot)),
      catalogDirectory_(std::move(catalogDirectory)),
      installed_(installed) {}

std::unique_ptr<BundledDashboardTemplateCatalog> BundledDashboardTemplateCatalog::shipped(
    const catalog::InstalledResourceLocating* installed) {
    std::optional<fs::path> root = catalog::BundledCatalogLocation::resourcesRoot();
    std::optional<fs::path> folder;
    if (root) {
        std::error_code error;
        // The scan refuses a root whose resolved form differs from its standardised form, so a
        // linked root is replaced by its target here. When resolving fails, the root is kept as
        // given and the scan judges it.
        const fs::path resolved = fs::canonical(*root, error);
        if (!error) {
            root = resolved;
        }
        folder = *root / std::string(kFolderName);
    }
    return std::make_unique<BundledDashboardTemplateCatalog>(root, folder, installed);
}

// Expects mutex_ to be held, since it reads and replaces cache_ without locking. The returned
// reference points into cache_, which is not written again once it holds an index.
const BundledDashboardTemplateCatalogIndex& BundledDashboardTemplateCatalog::loadIndex(
    const std::stop_token& stop) {
    support::throwIfCancelled(stop);
    // Only a stored index ends the call early; a stored error falls through to a new scan. An
    // index that left entries out counts as a success, so those entries stay missing for the life
    // of this object.
    if (const auto* index = std::get_if<BundledDashboardTemplateCatalogIndex>(&cache_)) {
        return *index;
    }
    if (!catalogDirectory_) {
        cache_ = Error::unavailable;
        throw BundledDashboardTemplateCatalogFailure(Error::unavailable);
    }
    try {
        // The scan finishes before the assignment, so a throw leaves the old value in place for
        // the handlers below.
        cache_ = Scanner::scan(resourceRoot_, *catalogDirectory_, stop);
        return std::get<BundledDashboardTemplateCatalogIndex>(cache_);
    } catch (const support::OperationCancelled&) {
        throw support::OperationCancelled();
    } catch (const BundledDashboardTemplateCatalogFailure& failure) {
        cache_ = failure.error;
        throw;
    } catch (const std::exception&) {
        // Covers failures without a catalog error of their own, such as a manifest read failure
        // that the scan passes on.
        cache_ = Error::integrity;
        throw BundledDashboardTemplateCatalogFailure(Error::integrity);
    }
}

DashboardCatalogSnapshot<DashboardTemplateSummary> BundledDashboardTemplateCatalog::templates(
    std::stop_token stop) {
    const std::lock_guard lock(mutex_);
    try {
        return loadIndex(stop).snapshot;
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (const BundledDashboardTemplateCatalogFailure& failure) {
        // An integrity error leaves this handler and reaches the return at the end, whose warning
        // names the pack.
        if (failure.error == Error::unavailable) {
            return {{}, {{DashboardContentWarningCode::templateCatalogUnavailable, std::nullopt}}};
        }
    } catch (const std::exception&) {
    }
    return {{}, {{DashboardContentWarningCode::resourceIntegrityFailed, std::string(kPackID)}}};
}

std::optional<BundledProjectTemplateDescriptor>
BundledDashboardTemplateCatalog::loadProjectTemplateDescriptor(const std::string& templateID,
                                                               std::stop_token stop) {
    // Checked before the lock, so an unsafe identifier neither waits for a running scan nor starts
    // one.
    if (!Scanner::isSafeID(templateID)) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    try {
        const BundledDashboardTemplateCatalogIndex& index = loadIndex(stop);
        const auto found = index.descriptors.find(templateID);
        // Entries that failed verification were never put in the map, so a listed but damaged
        // template gives nothing here, just like an unknown one.
        if (found == index.descriptors.end()) {
            return std::nullopt;
        }
        std::optional<fs::path> copy;
        if (installed_ != nullptr) {
            copy = installed_->templatePayloadDirectory(templateID,
                                                        std::string(kInstalledReleaseVersion));
        }
        if (!copy) {
            return found->second;
        }
        // An installed copy that fails its checks raises a failure; the bundled package is not
        // used in its place.
        return installedDescriptor(*copy, found->second, stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const BundledDashboardTemplateCatalogFailure& failure) {
        throw operationFailure(failure.error);
    } catch (const std::exception&) {
        throw operationFailure(Error::integrity);
    }
}

BundledProjectTemplateDescriptor BundledDashboardTemplateCatalog::installedDescriptor(
    const fs::path& folder, const BundledProjectTemplateDescriptor& bundled,
    const std::stop_token& stop) const {
    const auto integrity = [] { return BundledDashboardTemplateCatalogFailure(Error::integrity); };
    const fs::path document = Scanner::standardized(folder / "project.json");
    if (document.parent_path() != Scanner::standardized(folder)) {
        throw integrity();
    }
    struct stat status {};
    // lstat does not follow a link in the last component, so a project.json that is itself a link
    // fails the regular file test.
    if (::lstat(document.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw integrity();
    }
    std::string digest;
    try {
        digest = Scanner::sha256(document, stop);
    } catch (const BundledDashboardTemplateCatalogFailure&) {
        // Even a file that cannot be opened counts as an integrity failure here, although sha256
        // reports it as unavailable.
        throw integrity();
    }
    // sha256 returns "sha256:" and the digits, while the index holds the digits alone, so the
    // first 7 characters are dropped before comparing.
    if (digest.substr(7) != bundled.payloadSHA256) {
        throw integrity();
    }
    const std::string bytes = support::readFileSafely(document, Scanner::standardized(folder),
                                                      Scanner::kMaximumTemplateBytes);
    const scene::SceneDocument decoded = scene::SceneDocumentCodec().decode(
        bytes, scene::SceneDocumentCodec::IdentityContext::templateProject);
    // The digest covers project.json only. The media files are checked against the records in the
    // decoded document, which is why decoding comes first.
    BundledDashboardTemplateAssetValidator::validate(decoded, folder, stop);
    return {bundled.summary, folder, bundled.payloadSHA256};
}

}  // namespace mirel::dashboard

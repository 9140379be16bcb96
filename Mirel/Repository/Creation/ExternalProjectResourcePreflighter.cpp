#include "Mirel/Repository/Creation/ExternalProjectResourcePreflighter.h"

#include <algorithm>
#include <utility>

#include "Mirel/Repository/Creation/SourcePackageReader.h"
#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/ExternalProjectResourceAccessRootResolver.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository {

ExternalProjectResourcePreflighter::ExternalProjectResourcePreflighter(
    const ProjectMediaFileCheck& media)
    : media_(media) {}

std::vector<std::string> ExternalProjectResourcePreflighter::deviceIDs(
    const scene::SceneDocument& document) {
    std::vector<std::string> identifiers;
    for (const scene::SceneDeviceInstance& instance :
         scene::SceneDeviceProjection::devices(document)) {
        identifiers.push_back(instance.deviceID);
    }
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
    return identifiers;
}

scene::ExternalProjectResourcePreflightResult
ExternalProjectResourcePreflighter::preflightExternalProjectResources(
    const scene::ExternalProjectResourcePreflightRequest& request, std::stop_token stop) {
    try {
        support::throwIfCancelled(stop);
        const std::filesystem::path package = SourcePackageReader::resolvedLocation(
            SourcePackageReader::pathFromFileURL(request.sourceURL));
        SourcePackageReader::validateSourcePackage(package);
        const std::string bytes = SourcePackageReader::readSourceDocument(package);
        support::throwIfCancelled(stop);
        const scene::SceneDocument document = scene::SceneDocumentCodec().decode(
            bytes, scene::SceneDocumentCodec::IdentityContext::libraryProject);
        // A media file that is missing or changed does not refuse the package, inside the
        // library or outside it: the project opens (or is copied in) with that file listed as
        // missing. Records that break their own rules still refuse it. The copies' bytes are
        // judged later, by the copy (which reads them anyway) or by the workspace's check.
        media_.unavailableMediaFiles(document, package, false, stop);
        scene::ExternalProjectResourcePreflightResult result;
        result.deviceIDs = deviceIDs(document);
        result.accessRoots = scene::ExternalProjectResourceAccessRootResolver::roots(document);
        support::throwIfCancelled(stop);
        result.sourceURL = FileURL::fileURLText(package, true);
        result.sourceProjectID = document.projectID;
        result.sourceDocumentSHA256 = support::sha256Hex(bytes);
        return result;
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

}  // namespace mirel::repository

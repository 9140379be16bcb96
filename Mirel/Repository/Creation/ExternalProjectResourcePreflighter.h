#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/ExternalProjectResourcePreflighting.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectMediaFileCheck;

// Reads a package to import without changing anything and reports what it needs: its resolved
// location, project identifier, document digest, catalog devices and the resource it was made
// from. Takes no lock; the import later insists on the same digest and devices.
class ExternalProjectResourcePreflighter final : public scene::ExternalProjectResourcePreflighting {
public:
    // A package directly inside `libraryRoot` (when given) is one of the library's own: it opens
    // with a media file missing or changed, which the workspace then shows as missing. Any other
    // package is copied whole, so every one of its media files must be in place.
    explicit ExternalProjectResourcePreflighter(const ProjectMediaFileCheck& media,
                                                std::filesystem::path libraryRoot = {});

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const scene::ExternalProjectResourcePreflightRequest& request,
        std::stop_token stop) override;

    // The distinct catalog device identifiers of a document's device instances, ascending.
    static std::vector<std::string> deviceIDs(const scene::SceneDocument& document);

private:
    const ProjectMediaFileCheck& media_;
    std::filesystem::path libraryRoot_;
};

}  // namespace mirel::repository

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
    // A media file that is missing or changed does not refuse a package, whether it is one of the
    // library's own (it opens) or not (it is copied in): the workspace shows that file as missing.
    explicit ExternalProjectResourcePreflighter(const ProjectMediaFileCheck& media);

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const scene::ExternalProjectResourcePreflightRequest& request,
        std::stop_token stop) override;

    // The distinct catalog device identifiers of a document's device instances, ascending.
    static std::vector<std::string> deviceIDs(const scene::SceneDocument& document);

private:
    const ProjectMediaFileCheck& media_;
};

}  // namespace mirel::repository

#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Repository/Library/RequestReceipt.h"

namespace mirel::repository {

class ProjectLockManager;
class RequestReceiptStore;
class StagedPackageCreator;

// Creates library projects from the device catalog: around one catalog device with its creation
// seed, or from a scene resource of one to five devices. The scene is built in memory from the
// new-project defaults, the catalog data and the seed, the seed's clips are applied as scene
// operations, and the package is created by staged creation under the request's receipt. No
// media files are copied.
class DeviceProjectCreator final : public DeviceProjectCreating,
                                   public DeviceSceneResourceProjectCreating {
public:
    DeviceProjectCreator(const ProjectLockManager& locks, const RequestReceiptStore& receipts,
                         const StagedPackageCreator& creator);

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ProjectCreationResult createProjectFromDevice(
        const CreateProjectFromDevicePersistenceRequest& request, std::stop_token stop) override;
    scene::ProjectCreationResult createProjectFromSceneResource(
        const CreateProjectFromSceneResourcePersistenceRequest& request,
        std::stop_token stop) override;

    // Non-empty, at most `maximumCharacters` characters and 1,024 UTF-8 bytes, no control or
    // format character.
    static bool isBounded(std::string_view text, std::size_t maximumCharacters);

private:
    using DocumentBuilder = std::function<scene::SceneDocument(
        const std::string& projectID, std::chrono::system_clock::time_point timestamp)>;

    scene::ProjectCreationResult createWhileLocked(RequestKind kind,
                                                   const scene::JSONValue& identity,
                                                   const std::string& requestID,
                                                   bool checksCancellationAfterBuilding,
                                                   const DocumentBuilder& build,
                                                   std::stop_token stop) const;

    const ProjectLockManager& locks_;
    const RequestReceiptStore& receipts_;
    const StagedPackageCreator& creator_;
};

}  // namespace mirel::repository

#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Project/LibraryProjectDocumentReading.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::editing::testing {

inline constexpr const char* kProjectID = "project_editing";

// A device instance of a catalog device at a position.
scene::SceneDeviceInstance device(const std::string& id, const std::string& deviceID, double x = 0);

// A library with one project whose scene holds the given devices, and the real repository.
class SceneEditingTestProject {
public:
    explicit SceneEditingTestProject(const std::vector<scene::SceneDeviceInstance>& devices);

    repository::FileProjectRepository& repository() { return repository_; }
    scene::SceneDocument documentOnDisk() const { return library_.documentOnDisk(kProjectID); }
    std::vector<scene::SceneDeviceInstance> devicesOnDisk() const;
    std::int64_t revision() const { return documentOnDisk().revision; }
    const std::filesystem::path& libraryRoot() const { return library_.root(); }
    std::filesystem::path package() const { return library_.packagePath(kProjectID); }
    // A folder beside the library, for files the user picks.
    std::filesystem::path outside() const { return library_.outside(); }
    // The project's "project.json", byte for byte.
    std::string documentBytes() const {
        return repository::testing::RepositoryTestLibrary::readText(package() / "project.json");
    }

private:
    repository::testing::RepositoryTestLibrary library_;
    repository::FileProjectRepository repository_;
};

// The catalog's description of devices: each known device with an optional default variant.
class FakeDeviceDescriber final : public catalog::DeviceResourceDescribing {
public:
    std::map<std::string, std::optional<std::string>> defaultVariants;
    // When set, the one listed device carries this identifier instead.
    std::optional<std::string> describedAs;
    mutable std::vector<std::string> asked;

    catalog::DescribeDeviceResourcesResult execute(
        const catalog::DescribeDeviceResourcesRequest& request,
        std::stop_token stop) const override;
};

// Accepts every device unless a failure is set; records what it was asked.
class FakeCatalogValidator final : public catalog::SceneDeviceCatalogValidating {
public:
    std::optional<scene::ProjectOperationFailure> failure;
    mutable std::vector<scene::SceneDeviceInstance> identities;
    mutable std::vector<std::optional<std::string>> colors;

    void validateCatalogIdentity(const scene::SceneDeviceInstance& device,
                                 std::stop_token stop) const override;
    void validateColor(const std::optional<std::string>& colorID, const std::string& deviceID,
                       std::stop_token stop) const override;
};

// Records every installation request.
class FakeInstaller final : public scene::ResourceAccessInstalling {
public:
    std::vector<scene::ResourceAccessAuthorizationRequest> requests;

    scene::ResourceInstallationResult installResource(
        const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token stop) override;
};

// The document of the repository's library snapshot.
class RepositorySnapshotDocuments final : public scene::LibraryProjectDocumentReading {
public:
    explicit RepositorySnapshotDocuments(repository::FileProjectRepository& repository)
        : repository_(repository) {}
    scene::SceneDocument readLibraryProjectDocument(const scene::OpenLibraryProjectRequest& request,
                                                    std::stop_token stop) override;

private:
    repository::FileProjectRepository& repository_;
};

// Runs `body` and returns the project failure it throws; fails the test when it throws none.
template <class Body>
scene::ProjectOperationFailure failureOf(Body&& body) {
    try {
        body();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no ProjectOperationFailure was thrown";
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                          "none", false, true);
}

}  // namespace mirel::editing::testing

#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "TestSupport/TestSupport.h"

namespace mirel::repository {
class FileProjectRepository;
}

namespace mirel::repository::testing {

// A temporary project library folder with helpers to put packages into it.
class RepositoryTestLibrary {
public:
    RepositoryTestLibrary();

    const std::filesystem::path& root() const { return root_; }
    // A folder beside the library (inside the same temporary folder, outside the library).
    std::filesystem::path outside() const;

    // A valid document of the identifier, built from the minimal fixture.
    static scene::SceneDocument document(const std::string& projectID, std::int64_t revision = 0,
                                         const std::string& name = "Minimal");
    // "<root>/<projectID>.mirel" with "Assets" and the encoded document; returns the package.
    std::filesystem::path addPackage(const scene::SceneDocument& document) const;
    std::filesystem::path addPackage(const std::string& projectID, std::int64_t revision = 0) const;

    std::filesystem::path packagePath(const std::string& projectID) const;
    // The decoded document on disk, read directly.
    scene::SceneDocument documentOnDisk(const std::string& projectID) const;

    static std::string readText(const std::filesystem::path& file);
    static void writeText(const std::filesystem::path& file, const std::string& text);

private:
    mirel::testing::TemporaryDirectory temporary_;
    std::filesystem::path root_;
};

// Imports the image file `source` as the background of `projectID` at `revision` through the
// repository, under the asset and request identifier `assetID`; returns the committed document.
scene::SceneDocument importBackgroundImage(FileProjectRepository& repository,
                                           const std::string& projectID, std::int64_t revision,
                                           const std::filesystem::path& source,
                                           const std::string& assetID);
// The same for a file of any background media kind (an image or a video).
scene::SceneDocument importBackgroundMedia(FileProjectRepository& repository,
                                           const std::string& projectID, std::int64_t revision,
                                           const std::filesystem::path& source,
                                           const std::string& assetID,
                                           scene::SceneBackgroundMediaKind kind);

// Leaves a prepared receipt in the package's scene transaction journal, as an import interrupted
// after that step does: its media recovery names the staging file `stagingName` of
// ".transactions/scene-v1/media-staging".
void writePendingMediaReceipt(const std::filesystem::path& package, const std::string& stagingName);

}  // namespace mirel::repository::testing

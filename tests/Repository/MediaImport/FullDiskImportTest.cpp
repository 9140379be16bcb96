// A media import on a disk that fills up after its prepared receipt: the import must say that the
// project changed and needs recovery, opening must say that the disk is full,
// and once room is freed opening completes the import without any repair by hand. The library
// lives on a small tmpfs where the machine allows mounting one; elsewhere the same failures come
// from the file operation fault seam.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using support::FileOperationFaultInjector;
using support::FileOperationStep;
using testing::RepositoryTestLibrary;

constexpr const char* kFullDiskProject = "project_full_disk";
constexpr const char* kTwin = "project_full_disk_twin";

SceneDocument importBackground(FileProjectRepository& repository, const std::string& projectID,
                               std::int64_t revision, const fs::path& source,
                               const std::string& assetID) {
    return testing::importBackgroundImage(repository, projectID, revision, source, assetID);
}

template <typename Operation>
ProjectOperationFailure failureOf(Operation&& operation) {
    try {
        operation();
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the operation succeeded";
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError, "", false, true);
}

class FullDiskImportTest : public ::testing::Test {
public:
    FullDiskImportTest() {
        mounted = ::mount("tmpfs", library.root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=16m,mode=0700") == 0;
        // A document of about a megabyte, so that the receipt that embeds it fits where a
        // second copy of it does not.
        for (const char* projectID : {kFullDiskProject, kTwin}) {
            SceneDocument document = RepositoryTestLibrary::document(projectID, 0);
            JSONArray layers;
            for (int index = 0; index < 9000; ++index) {
                layers.push_back(JSONObject{{"id", "layer_" + std::to_string(index)},
                                            {"text", "Annotation number " + std::to_string(index)},
                                            {"x", 0.125 * index}});
            }
            document.extensionFields.set("layers", JSONValue(std::move(layers)));
            library.addPackage(document);
        }
        fs::create_directories(library.outside());
        image = library.outside() / "photo.png";
        media::writeBytes(image, media::encodeImage(32, 24, "PNG"));
        FileProjectRepository repository(library.root());
        importBackground(repository, kFullDiskProject, 0, image, "asset_before");
    }
    ~FullDiskImportTest() override {
        FileOperationFaultInjector::clear();
        if (mounted) {
            ::umount2(library.root().c_str(), MNT_DETACH);
        }
    }

    fs::path package() const { return library.packagePath(kFullDiskProject); }
    fs::path filler() const { return library.root() / "filler"; }

    // Leaves `room` bytes free on the small disk.
    void fillDiskLeaving(std::uintmax_t room) const {
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(library.root().c_str(), &disk), 0);
        const std::uintmax_t available = std::uintmax_t(disk.f_bavail) * disk.f_frsize;
        ASSERT_GT(available, room);
        std::ofstream(filler(), std::ios::binary)
            .write(std::string(available - room, 'f').data(),
                   static_cast<std::streamsize>(available - room));
    }

    // Without a small disk: from the document write of the import on, every write fails with
    // ENOSPC. The count of writes before it comes from the same import on the twin project.
    void failWritesFromTheDocumentWrite() {
        FileProjectRepository repository(library.root());
        importBackground(repository, kTwin, 0, image, "asset_twin_before");
        FileOperationFaultInjector::resetCounts();
        importBackground(repository, kTwin, 1, image, "asset_twin_after");
        // The last two writes are the document and the committed receipt.
        const long long writes =
            FileOperationFaultInjector::consultationCount(FileOperationStep::write);
        ASSERT_GE(writes, 2);
        FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::write,
                                                   static_cast<int>(writes - 2), ENOSPC);
    }

    RepositoryTestLibrary library;
    bool mounted = false;
    fs::path image;
};

TEST_F(FullDiskImportTest, FailedImportSaysItNeedsRecoveryAndReopeningCompletesItOnceRoomIsFreed) {
    const SceneDocument before = library.documentOnDisk(kFullDiskProject);
    const auto replaced = scene::SceneBackgroundAssetProjection::record("asset_before", before);
    ASSERT_TRUE(replaced);
    if (mounted) {
        // Room for the staged copy and the receipt, not for the document as well.
        const auto document = fs::file_size(package() / "project.json");
        fillDiskLeaving(fs::file_size(image) + document + document / 2);
    } else {
        failWritesFromTheDocumentWrite();
    }

    // The prepared receipt stays, so the project has in effect changed.
    const ProjectOperationFailure importFailure = failureOf([&] {
        FileProjectRepository repository(library.root());
        importBackground(repository, kFullDiskProject, before.revision, image, "asset_after");
    });
    EXPECT_EQ(importFailure.code, ProjectOperationFailure::Code::persistenceFailed);
    EXPECT_EQ(importFailure.message,
              "The project changed, but its transaction receipt needs recovery.");
    EXPECT_FALSE(importFailure.projectUnchanged);
    EXPECT_FALSE(importFailure.retryable);
    ASSERT_TRUE(fs::exists(package() / ".transactions" / "scene-v1" / "pending.json"));
    EXPECT_EQ(library.documentOnDisk(kFullDiskProject), before);

    // Opening cannot write the completed document: the disk is full, named by its folder.
    const ProjectOperationFailure openFailure = failureOf([&] {
        FileProjectRepository repository(library.root());
        repository.openLibraryProject({kFullDiskProject, {}}, {});
    });
    EXPECT_EQ(openFailure.code, ProjectOperationFailure::Code::projectLibraryUnavailable);
    EXPECT_TRUE(RepositoryFailures::isNoSpaceLeft(openFailure)) << openFailure.message;
    EXPECT_NE(openFailure.message.find(library.root().string()), std::string::npos)
        << openFailure.message;
    EXPECT_TRUE(openFailure.retryable);

    // Room again: opening completes the import, and the copy it replaced goes.
    if (mounted) {
        fs::remove(filler());
    } else {
        FileOperationFaultInjector::clear();
    }
    FileProjectRepository repository(library.root());
    const SceneDocument opened = repository.openLibraryProject({kFullDiskProject, {}}, {}).document;
    EXPECT_EQ(opened.revision, before.revision + 1);
    EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record("asset_after", opened));
    EXPECT_FALSE(fs::exists(package() / ".transactions" / "scene-v1" / "pending.json"));
    EXPECT_FALSE(fs::exists(package() / replaced->relativePath));
    std::set<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(package())) {
        if (entry.path().extension() == ".tmp") {
            leftovers.insert(entry.path().filename().string());
        }
    }
    EXPECT_TRUE(leftovers.empty());
}

// An import told "may have changed" is one the next open completes, never one that is gone: one
// failing file step at a time (EIO), and a disk that fills up at a step (every step from it on
// fails with ENOSPC).
TEST(MediaImportOutcomeTest, AnImportToldMaybeMadeIsCompletedByTheNextOpen) {
    constexpr const char* kProject = "project_import_outcome";
    const auto prepared = [&](RepositoryTestLibrary& library) {
        library.addPackage(RepositoryTestLibrary::document(kProject, 0));
        fs::create_directories(library.outside());
        const fs::path image = library.outside() / "photo.png";
        media::writeBytes(image, media::encodeImage(8, 6, "PNG"));
        return image;
    };
    std::vector<long long> consultations;
    {
        RepositoryTestLibrary library;
        const fs::path image = prepared(library);
        FileProjectRepository repository(library.root());
        FileOperationFaultInjector::resetCounts();
        importBackground(repository, kProject, 0, image, "asset_after");
        for (int step = 0; step < support::kFileOperationStepCount; ++step) {
            consultations.push_back(FileOperationFaultInjector::consultationCount(
                static_cast<FileOperationStep>(step)));
        }
    }
    int maybeMade = 0;
    for (const bool fullDisk : {false, true}) {
        for (int step = 0; step < support::kFileOperationStepCount; ++step) {
            for (long long index = 0; index < consultations[step]; ++index) {
                const auto fileStep = static_cast<FileOperationStep>(step);
                SCOPED_TRACE(std::string(fullDisk ? "full disk from " : "") +
                             std::string(support::toString(fileStep)) + " #" +
                             std::to_string(index));
                RepositoryTestLibrary library;
                const fs::path image = prepared(library);
                std::optional<ProjectOperationFailure> failure;
                {
                    FileProjectRepository repository(library.root());
                    if (fullDisk) {
                        FileOperationFaultInjector::failAlwaysFrom(fileStep,
                                                                   static_cast<int>(index), ENOSPC);
                    } else {
                        FileOperationFaultInjector::failAt(fileStep, static_cast<int>(index), EIO);
                    }
                    try {
                        importBackground(repository, kProject, 0, image, "asset_after");
                    } catch (const ProjectOperationFailure& caught) {
                        failure = caught;
                    }
                    FileOperationFaultInjector::clear();
                }
                if (!failure || failure->projectUnchanged) {
                    continue;
                }
                ++maybeMade;
                FileProjectRepository reopened(library.root());
                const SceneDocument opened =
                    reopened.openLibraryProject({kProject, {}}, {}).document;
                EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record("asset_after", opened))
                    << failure->message;
            }
        }
    }
    EXPECT_GT(maybeMade, 0);
}

}  // namespace
}  // namespace mirel::repository

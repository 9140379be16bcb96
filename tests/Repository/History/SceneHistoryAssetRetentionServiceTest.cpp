#include "Mirel/Repository/History/SceneHistoryAssetRetentionService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::RepositoryTestLibrary;

constexpr const char* kRetentionServiceProject = "project_retention";

// A project at revision 1 whose document lists one stored background image, and helpers to
// make documents that list other images.
class SceneHistoryAssetRetentionServiceTest : public ::testing::Test {
protected:
    // The document with a background record for a fresh PNG file written into the package.
    SceneDocument withImage(SceneDocument document, const std::string& assetID) {
        const std::string bytes = media::encodeImage(4, 4, "PNG");
        auto record = scene::testing::validRecord(scene::testing::imageMedia(assetID));
        record.byteCount = static_cast<std::int64_t>(bytes.size());
        record.sha256 = "sha256:" + support::sha256Hex(bytes);
        fs::create_directories(package_ / "Assets/Backgrounds");
        media::writeBytes(package_ / record.relativePath, bytes);
        document.assets.push_back(record.storageValue());
        return document;
    }
    fs::path imageFile(const std::string& assetID) const {
        return package_ / "Assets/Backgrounds" / (assetID + ".png");
    }
    SceneHistoryRestoreCommit restore(const SceneDocument& target) {
        RestoreSceneHistoryRequest request;
        request.projectID = kRetentionServiceProject;
        request.expectedRevision = library_.documentOnDisk(kRetentionServiceProject).revision;
        request.requestID = "request_restore";
        request.targetDocument = target;
        return repository_.restoreSceneHistory(request, {});
    }

    RepositoryTestLibrary library_;
    fs::path package_ = library_.addPackage(kRetentionServiceProject, 1);
    SceneDocument plain_ = RepositoryTestLibrary::document(kRetentionServiceProject, 1);
    FileProjectRepository repository_{library_.root()};
};

TEST_F(SceneHistoryAssetRetentionServiceTest, MediaOfALiveLeaseOutlivesReplacementUntilRelease) {
    const SceneDocument withA = withImage(plain_, "asset_a");
    library_.addPackage(withA);
    const auto lease =
        repository_.retainSceneHistoryAssets(kRetentionServiceProject, {withA, plain_}, {});

    // Undo to the document without the image: the lease still names it, so it stays.
    EXPECT_TRUE(restore(plain_).changed);
    EXPECT_TRUE(fs::exists(imageFile("asset_a")));

    // The history moves on without the image: the update deletes it.
    repository_.updateSceneHistoryAssetRetention(lease, {plain_}, {});
    EXPECT_FALSE(fs::exists(imageFile("asset_a")));

    // With the lease released, a replaced document's image goes at once; a copy whose bytes
    // changed since import stays.
    const SceneDocument withB =
        withImage(library_.documentOnDisk(kRetentionServiceProject), "asset_b");
    library_.addPackage(withB);
    const SceneDocument withC =
        withImage(library_.documentOnDisk(kRetentionServiceProject), "asset_c");
    library_.addPackage(withC);
    media::writeBytes(imageFile("asset_c"), media::encodeImage(5, 5, "PNG"));
    repository_.releaseSceneHistoryAssetRetention(lease);
    repository_.releaseSceneHistoryAssetRetention(lease);
    SceneDocument bare = library_.documentOnDisk(kRetentionServiceProject);
    bare.assets.clear();
    EXPECT_TRUE(restore(bare).changed);
    EXPECT_FALSE(fs::exists(imageFile("asset_b")));
    EXPECT_TRUE(fs::exists(imageFile("asset_c")));
}

TEST_F(SceneHistoryAssetRetentionServiceTest, ReleaseDeletesWhatOnlyTheLeaseKept) {
    const SceneDocument withA = withImage(plain_, "asset_a");
    library_.addPackage(withA);
    const auto lease = repository_.retainSceneHistoryAssets(kRetentionServiceProject, {withA}, {});
    restore(plain_);
    EXPECT_TRUE(fs::exists(imageFile("asset_a")));
    repository_.releaseSceneHistoryAssetRetention(lease);
    EXPECT_FALSE(fs::exists(imageFile("asset_a")));
    EXPECT_FALSE(fs::exists(package_ / ".history-retention" / (lease.leaseID + ".json")));
}

TEST_F(SceneHistoryAssetRetentionServiceTest, InvalidDeclarationsAreRefused) {
    const auto expectInvalid = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectUnreadable);
            EXPECT_EQ(failure.message, "The project history asset retention is invalid.");
            EXPECT_EQ(failure.suggestedAction, "Reload the project before editing.");
        }
    };
    SceneDocument other = plain_;
    other.projectID = "project_other";
    expectInvalid([&] { repository_.retainSceneHistoryAssets(kRetentionServiceProject, {}, {}); });
    expectInvalid([&] {
        repository_.retainSceneHistoryAssets(kRetentionServiceProject,
                                             std::vector<SceneDocument>(129, plain_), {});
    });
    expectInvalid([&] {
        repository_.retainSceneHistoryAssets(kRetentionServiceProject, {plain_, other}, {});
    });
    EXPECT_NO_THROW(repository_.retainSceneHistoryAssets(
        kRetentionServiceProject, std::vector<SceneDocument>(128, plain_), {}));

    // A lease of another process (or of an earlier run) cannot be renewed here.
    const SceneHistoryAssetRetentionLease foreign{kRetentionServiceProject,
                                                  "0f8fad5b-d9cb-469f-a165-70867728950e"};
    expectInvalid([&] { repository_.updateSceneHistoryAssetRetention(foreign, {plain_}, {}); });

    // A document naming a file that is gone is still retained (its other files are kept), so
    // that one lost copy does not stop the project's history.
    SceneDocument missing = withImage(withImage(plain_, "asset_gone"), "asset_kept");
    fs::remove(imageFile("asset_gone"));
    EXPECT_NO_THROW(repository_.retainSceneHistoryAssets(kRetentionServiceProject, {missing}, {}));
}

// The checks a document passed are reused for the same document handed in again, and only for
// it: a document of the same revision with other content is checked afresh.
TEST_F(SceneHistoryAssetRetentionServiceTest, ADocumentIsKnownAgainOnlyByAllItsContent) {
    HistoryAssetRetentionStore store;
    const SceneHistoryAssetRetentionService service(repository_.layout(), repository_.locks(),
                                                    repository_.documents(),
                                                    repository_.mediaFiles(), store);
    const auto assetIDs = [&](const std::vector<SceneDocument>& documents) {
        std::vector<std::string> ids;
        for (const auto& record :
             service.validatedHistoryAssetRecords(documents, kRetentionServiceProject, package_, {})
                 .background) {
            ids.push_back(record.id);
        }
        return ids;
    };
    const SceneDocument withA = withImage(plain_, "asset_a");
    const SceneDocument withB = withImage(plain_, "asset_b");
    ASSERT_EQ(withA.revision, withB.revision);
    EXPECT_EQ(assetIDs({plain_, withA}), std::vector<std::string>{"asset_a"});
    EXPECT_EQ(assetIDs({plain_, withB}), std::vector<std::string>{"asset_b"});
    EXPECT_EQ(assetIDs({withA, withB}), (std::vector<std::string>{"asset_a", "asset_b"}));
}

class HistoryRestoreTest : public SceneHistoryAssetRetentionServiceTest {};

TEST_F(HistoryRestoreTest, RefusesAStaleOrInvalidRevision) {
    SceneDocument target = plain_;
    target.metadata.name = "Renamed";
    RestoreSceneHistoryRequest request{kRetentionServiceProject, 0, "request_restore",
                                       scene::SceneOperationAuthor::human, target};
    try {
        repository_.restoreSceneHistory(request, {});
        ADD_FAILURE() << "accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::revisionConflict);
        EXPECT_EQ(failure.message, "The project changed before History could restore it.");
        EXPECT_EQ(failure.currentRevision, 1);
        EXPECT_TRUE(failure.retryable);
    }
    request.expectedRevision = -1;
    try {
        repository_.restoreSceneHistory(request, {});
        ADD_FAILURE() << "accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The selected project revision is invalid.");
        EXPECT_EQ(failure.currentRevision, std::nullopt);
    }
    EXPECT_EQ(library_.documentOnDisk(kRetentionServiceProject), plain_);
}

// Another program's document lands between the restore's last check and its rename: the
// restore is undone, refused as changed with the revision on disk, and the other document stays.
TEST_F(HistoryRestoreTest, ARestoreNeverReplacesADocumentThatLandedAfterItsCheck) {
    const fs::path document = package_ / "project.json";
    SceneDocument outside = plain_;
    outside.metadata.name = "Outside";
    outside.revision += 1;
    const std::string outsideBytes = scene::SceneDocumentCodec().encode(outside);
    SceneDocument target = plain_;
    target.metadata.name = "Restored";
    enum Fault { toldRestored = 1, toldOtherwise = 2, otherDocumentLost = 4, notIntercepted = 8 };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto interception = testing::landingOutsideDocuments(document, {outsideBytes});
        if (!interception.installed())
            return notIntercepted;
        int faults = 0;
        try {
            restore(target);
            faults |= toldRestored;
        } catch (const ProjectOperationFailure& failure) {
            if (failure.message != "The project changed before History could restore it." ||
                failure.currentRevision != std::optional<std::int64_t>(outside.revision))
                faults |= toldOtherwise;
        } catch (...) {
            faults |= toldOtherwise;
        }
        if (interception.exchanges() == 0)
            faults |= notIntercepted;
        if (library_.documentOnDisk(kRetentionServiceProject) != outside)
            faults |= otherDocumentLost;
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// Undo across a file that went missing or was chosen again: the restored state names a file
// that is missing or changed, and the restore is applied all the same, the file left as it is
// (shown as missing). A snapshot of another project is still refused.
TEST_F(HistoryRestoreTest, RestoresSnapshotsNamingMissingOrChangedMediaButNotOfAnotherProject) {
    // The background was chosen again: the current document names a new copy, the snapshot the
    // old one, which is gone.
    SceneDocument before = withImage(plain_, "asset_gone");
    fs::remove(imageFile("asset_gone"));
    library_.addPackage(withImage(plain_, "asset_chosen_again"));
    const auto undone = restore(before);
    EXPECT_TRUE(undone.changed);
    EXPECT_EQ(library_.documentOnDisk(kRetentionServiceProject), undone.document);
    EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record("asset_gone", undone.document));
    // A snapshot whose file was changed in the package.
    SceneDocument tampered = withImage(plain_, "asset_changed");
    const std::string changed = media::encodeImage(4, 4, "PNG") + "x";
    media::writeBytes(imageFile("asset_changed"), changed);
    EXPECT_TRUE(restore(tampered).changed);
    EXPECT_EQ(media::readBytes(imageFile("asset_changed")), changed);

    SceneDocument other = plain_;
    other.projectID = "project_other";
    const SceneDocument onDisk = library_.documentOnDisk(kRetentionServiceProject);
    try {
        restore(other);
        ADD_FAILURE() << "accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectUnreadable);
        EXPECT_EQ(failure.message, "The selected History snapshot is invalid.");
        EXPECT_EQ(failure.suggestedAction, "Reload the project before using History.");
    }
    EXPECT_EQ(library_.documentOnDisk(kRetentionServiceProject), onDisk);
}

// A change that adds a file it cannot find is refused, naming that file and its kind; a file the
// previous document already named may stay missing.
TEST_F(HistoryRestoreTest, AChangeThatNeedsAMissingFileNamesItAndItsKind) {
    struct Case {
        const char* name;
        scene::SceneBackgroundMediaSettings media;
        std::string extension;
        std::string message;
    };
    const std::vector<Case> cases{
        {"picture", scene::testing::imageMedia("asset_lost_picture"), "png",
         "The picture “asset_lost_picture.png” that this change needs is missing from the project "
         "or was changed."},
        {"video", scene::testing::videoMedia("asset_lost_video"), "mp4",
         "The video “asset_lost_video.mp4” that this change needs is missing from the project or "
         "was changed."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto record = scene::testing::validRecord(test.media, test.extension);
        SceneDocument next = plain_;
        next.assets.push_back(record.storageValue());
        try {
            ProjectMediaFileCheck::refuseUnavailableAdditions({record.relativePath}, next, plain_);
            ADD_FAILURE() << "accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
            EXPECT_EQ(failure.message, test.message);
        }
        EXPECT_NO_THROW(
            ProjectMediaFileCheck::refuseUnavailableAdditions({record.relativePath}, next, next));
    }
}

TEST_F(HistoryRestoreTest, WritesTheNextRevisionOrNothing) {
    SceneDocument same = plain_;
    same.revision = 40;
    same.metadata.updatedAt += std::chrono::hours(1);
    const auto unchanged = restore(same);
    EXPECT_FALSE(unchanged.changed);
    EXPECT_EQ(unchanged.document, plain_);
    EXPECT_EQ(library_.documentOnDisk(kRetentionServiceProject), plain_);

    // The clock is far behind the document: the update time never moves back.
    SceneDocument future = plain_;
    future.metadata.updatedAt =
        std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 100)) +
        std::chrono::milliseconds(700);
    library_.addPackage(future);
    SceneDocument target = future;
    target.metadata.name = "Restored";
    const auto commit = restore(target);
    EXPECT_TRUE(commit.changed);
    EXPECT_EQ(commit.previousRevision, 1);
    EXPECT_EQ(commit.requestID, "request_restore");
    EXPECT_EQ(commit.document.revision, 2);
    EXPECT_EQ(commit.document.metadata.name, "Restored");
    EXPECT_EQ(commit.document.metadata.updatedAt,
              std::chrono::floor<std::chrono::seconds>(future.metadata.updatedAt));
    EXPECT_EQ(library_.documentOnDisk(kRetentionServiceProject), commit.document);
}

}  // namespace
}  // namespace mirel::repository

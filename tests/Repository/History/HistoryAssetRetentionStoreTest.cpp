/*
 * Exercises the store that keeps history asset records alive through leases, each lease being a
 * manifest and a lock file in the package's .history-retention folder. Two store objects on one
 * package play two processes: what one acquires the other must see, but cannot update or release.
 * The tests follow leases from acquire through update to release, then plant leftovers, malformed
 * manifests and injected file faults. They compare both the records returned and the exact names
 * left in the folder, since a stray file there can change what the next reader does.
 */
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/UUID.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectHistoryAssetRecords;
using testing::RepositoryTestLibrary;

constexpr const char* kRetentionStoreProject = "project_history";

// Builds a set with a single background record. Two calls with the same id give equal sets, which
// is what lets the tests compare returned records with a fresh call.
ProjectHistoryAssetRecords backgroundRecords(const std::string& assetID) {
    ProjectHistoryAssetRecords records;
    records.background.push_back(scene::testing::validRecord(scene::testing::imageMedia(assetID)));
    return records;
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type bits and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Directory iteration has no defined order, hence the sort. Names that start with a dot are
// included, and a missing folder throws, so a call that returns also shows that the folder exists.
std::vector<std::string> sortedNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Takes copies because it sorts them. The order in which records of several leases are merged is
// thus left open, while the background records and all else must be equal.
bool sameRecordSet(ProjectHistoryAssetRecords lhs, ProjectHistoryAssetRecords rhs) {
    const auto byID = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::sort(lhs.background.begin(), lhs.background.end(), byID);
    std::sort(rhs.background.begin(), rhs.background.end(), byID);
    return lhs == rhs;
}

class HistoryAssetRetentionStoreTest : public ::testing::Test {
protected:
    // Removes injected faults even when a test ends early, so that they cannot reach the next
    // test.
    void TearDown() override { support::FileOperationFaultInjector::clear(); }

    RepositoryTestLibrary library_;
    // The initialisers build on each other, library_ to package_ to folder_, so this declaration
    // order has to be kept.
    fs::path package_ = library_.addPackage(kRetentionStoreProject, 1);
    fs::path folder_ = package_ / ".history-retention";
    // Flock locks belong to open file descriptions: a second store acts as another process.
    HistoryAssetRetentionStore thisProcess_;
    HistoryAssetRetentionStore otherProcess_;
};

TEST_F(HistoryAssetRetentionStoreTest, TwoLeasesLiveUpdateAndRelease) {
    const auto first =
        thisProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_a"));
    const auto second =
        otherProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_b"));
    EXPECT_EQ(first.projectID, kRetentionStoreProject);
    EXPECT_TRUE(support::isCanonicalUUID(first.leaseID));
    EXPECT_EQ(HistoryAssetRetentionStore::leaseID(first), first.leaseID);
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(folder_ / (first.leaseID + ".lock")), 0600u);
    // Two leases with one .json and one .lock file each.
    EXPECT_EQ(sortedNamesIn(folder_).size(), 4u);

    ProjectHistoryAssetRecords both = backgroundRecords("asset_a");
    both.background.push_back(backgroundRecords("asset_b").background.front());
    EXPECT_TRUE(sameRecordSet(thisProcess_.activeRecords(package_, kRetentionStoreProject), both));
    EXPECT_TRUE(sameRecordSet(otherProcess_.activeRecords(package_, kRetentionStoreProject), both));

    // Only the store that holds a lease can renew it.
    EXPECT_EQ(thisProcess_.update(first, package_, backgroundRecords("asset_c")),
              backgroundRecords("asset_a"));
    // A store that does not hold the lease gets nullopt from update and an empty set from release,
    // and neither call disturbs the holder: second still returns asset_b when released, and
    // asset_c stays active for first.
    EXPECT_EQ(thisProcess_.update(second, package_, backgroundRecords("asset_c")), std::nullopt);
    EXPECT_EQ(otherProcess_.release(first, package_), ProjectHistoryAssetRecords::empty());

    EXPECT_EQ(otherProcess_.release(second, package_), backgroundRecords("asset_b"));
    EXPECT_FALSE(fs::exists(folder_ / (second.leaseID + ".json")));
    EXPECT_FALSE(fs::exists(folder_ / (second.leaseID + ".lock")));
    EXPECT_EQ(otherProcess_.activeRecords(package_, kRetentionStoreProject),
              backgroundRecords("asset_c"));

    // Release hands back the records last written, asset_c and not the asset_a it was acquired
    // with. A second release finds nothing and returns the empty set without throwing.
    EXPECT_EQ(thisProcess_.release(first, package_), backgroundRecords("asset_c"));
    EXPECT_EQ(thisProcess_.release(first, package_), ProjectHistoryAssetRecords::empty());
    EXPECT_TRUE(sortedNamesIn(folder_).empty());
    EXPECT_EQ(otherProcess_.activeRecords(package_, kRetentionStoreProject),
              ProjectHistoryAssetRecords::empty());

    // An identifier in the wrong form is an error, unlike a well-formed one that is merely
    // unknown, which gives an empty result.
    SceneHistoryAssetRetentionLease upperCase{kRetentionStoreProject, support::makeUUIDString()};
    EXPECT_THROW(thisProcess_.release(upperCase, package_), support::FileOperationFailure);
}

TEST_F(HistoryAssetRetentionStoreTest, NoFolderMeansNothingRetainedAndNothingCreated) {
    EXPECT_EQ(thisProcess_.activeRecords(package_, kRetentionStoreProject),
              ProjectHistoryAssetRecords::empty());
    const SceneHistoryAssetRetentionLease lease{kRetentionStoreProject,
                                                support::makeLowercaseUUIDString()};
    EXPECT_EQ(thisProcess_.release(lease, package_), ProjectHistoryAssetRecords::empty());
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(HistoryAssetRetentionStoreTest, LeasesOfEndedProcessesAreDeletedByTheNextReader) {
    const auto live =
        otherProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_live"));
    const std::string manifest =
        RepositoryTestLibrary::readText(folder_ / (live.leaseID + ".json"));
    // A manifest whose lock file is gone, and one whose lock file nobody holds.
    const std::string orphan = support::makeLowercaseUUIDString();
    const std::string unlocked = support::makeLowercaseUUIDString();
    // Both leftovers carry the live lease's own text, so their content gives no reason to drop
    // them; the state of the lock file decides.
    RepositoryTestLibrary::writeText(folder_ / (orphan + ".json"), manifest);
    RepositoryTestLibrary::writeText(folder_ / (unlocked + ".json"), manifest);
    RepositoryTestLibrary::writeText(folder_ / (unlocked + ".lock"), "");
    // The temporary files of killed writes: of those two leases, of a lease that never wrote its
    // manifest, and of the live lease (a write under way), with a file that only looks alike.
    const auto temporary = [](const std::string& lease) {
        return "." + lease + ".json." + support::makeLowercaseUUIDString() + ".tmp";
    };
    const std::string liveWrite = temporary(live.leaseID);
    for (const std::string& name :
         {temporary(orphan), temporary(unlocked), temporary(support::makeLowercaseUUIDString()),
          liveWrite, std::string(".notes.json.tmp")}) {
        RepositoryTestLibrary::writeText(folder_ / name, manifest);
    }

    EXPECT_EQ(thisProcess_.activeRecords(package_, kRetentionStoreProject),
              backgroundRecords("asset_live"));
    // The dot sorts before letters and digits, so the two hidden names come first, and the live
    // write precedes .notes because hexadecimal digits end at f. For the live lease, .json sorts
    // before .lock.
    EXPECT_EQ(sortedNamesIn(folder_),
              (std::vector<std::string>{liveWrite, ".notes.json.tmp", live.leaseID + ".json",
                                        live.leaseID + ".lock"}));
}

TEST_F(HistoryAssetRetentionStoreTest, MalformedRetentionEntriesStopTheReader) {
    const auto live =
        otherProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_live"));
    const fs::path liveManifest = folder_ / (live.leaseID + ".json");
    const std::string original = RepositoryTestLibrary::readText(liveManifest);

    // Each case spoils the folder in one way and then undoes it, so the cases stay independent
    // while the same live lease remains held.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const std::string upper = support::makeUUIDString();
    const std::vector<Case> cases = {
        {"name is not a UUID",
         [&] { RepositoryTestLibrary::writeText(folder_ / "notes.json", "{}"); },
         [&] { fs::remove(folder_ / "notes.json"); }},
        {"upper-case UUID",
         [&] { RepositoryTestLibrary::writeText(folder_ / (upper + ".json"), original); },
         [&] { fs::remove(folder_ / (upper + ".json")); }},
        {"live lease of another project",
         [&] {
             // Decoding, changing one field and encoding again keeps the manifest well formed, so
             // the project identifier is all there is to object to.
             auto value = scene::LosslessJSONValueCodec::decode(original);
             auto object = *value.object();
             object.set("projectID", scene::JSONValue(std::string("project_other")));
             RepositoryTestLibrary::writeText(
                 liveManifest, scene::LosslessJSONValueCodec::encode(scene::JSONValue(object)));
         },
         [&] { RepositoryTestLibrary::writeText(liveManifest, original); }},
        {"version 3",
         [&] {
             auto object = *scene::LosslessJSONValueCodec::decode(original).object();
             object.set("version", scene::JSONValue(3));
             RepositoryTestLibrary::writeText(
                 liveManifest, scene::LosslessJSONValueCodec::encode(scene::JSONValue(object)));
         },
         [&] { RepositoryTestLibrary::writeText(liveManifest, original); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.arrange();
        // One bad entry fails the whole read, even with a good live lease beside it: a partial
        // answer would leave out records that are still in use.
        EXPECT_ANY_THROW(thisProcess_.activeRecords(package_, kRetentionStoreProject));
        testCase.undo();
    }
    // After the undo the live lease reads as before, so the refused reads have not deleted or
    // altered it.
    EXPECT_EQ(thisProcess_.activeRecords(package_, kRetentionStoreProject),
              backgroundRecords("asset_live"));
}

TEST_F(HistoryAssetRetentionStoreTest,
       FailedManifestWritesLeaveThePreviousStateAndNoManifestLikeFile) {
    const auto lease =
        thisProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_a"));
    const fs::path manifest = folder_ / (lease.leaseID + ".json");
    const std::string before = RepositoryTestLibrary::readText(manifest);

    // Breaks the manifest write at three successive points. Whichever step fails, the old manifest
    // must keep its exact text and no temporary file may remain.
    for (const auto step : {support::FileOperationStep::write, support::FileOperationStep::fsync,
                            support::FileOperationStep::rename}) {
        SCOPED_TRACE(std::string(support::toString(step)));
        {
            // The inner scope ends the fault before the checks, so the reads that follow run
            // undisturbed.
            support::ScopedFileOperationFault fault(step);
            EXPECT_THROW(thisProcess_.update(lease, package_, backgroundRecords("asset_b")),
                         support::FileOperationFailure);
        }
        EXPECT_EQ(RepositoryTestLibrary::readText(manifest), before);
        EXPECT_EQ(sortedNamesIn(folder_),
                  (std::vector<std::string>{lease.leaseID + ".json", lease.leaseID + ".lock"}));
        EXPECT_EQ(otherProcess_.activeRecords(package_, kRetentionStoreProject),
                  backgroundRecords("asset_a"));
    }
    // The lease still holds its old records, so the next update returns them.
    EXPECT_EQ(thisProcess_.update(lease, package_, backgroundRecords("asset_b")),
              backgroundRecords("asset_a"));

    {
        support::ScopedFileOperationFault fault(support::FileOperationStep::rename);
        EXPECT_THROW(
            thisProcess_.acquire(package_, kRetentionStoreProject, backgroundRecords("asset_c")),
            support::FileOperationFailure);
    }
    // The two names are those of the first lease, so the failed acquire has left neither a
    // manifest nor a lock file behind.
    EXPECT_EQ(sortedNamesIn(folder_).size(), 2u);
}

}  // namespace
}  // namespace mirel::repository

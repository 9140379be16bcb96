#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"
#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"
#include "Mirel/Repository/MediaImport/PreparedMediaCopyRecovering.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneAudioImportTransaction.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransaction.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionProcessor.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/MediaImport/MediaFileChanges.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using support::FileOperationFaultInjector;
using support::FileOperationStep;
using testing::loseTheDisk;
using testing::RepositoryTestLibrary;
using Code = ProjectOperationFailure::Code;

constexpr const char* kMediaImportProject = "project_media";
constexpr const char* kAssetID = "asset_import_1";
constexpr const char* kImportRequestID = "import-1";

class SceneMediaImportTransactionTest : public ::testing::Test {
public:
    SceneMediaImportTransactionTest() {
        library.addPackage(kMediaImportProject, 0);
        source = library.outside() / "photo.png";
        fs::create_directories(source.parent_path());
        mirel::testing::media::writeBytes(source,
                                          mirel::testing::media::encodeImage(64, 48, "PNG"));
    }
    ~SceneMediaImportTransactionTest() override { FileOperationFaultInjector::clear(); }

    SceneMediaImportTransaction importer(SceneMediaImportTransaction::Options options = {}) {
        return SceneMediaImportTransaction(repository.layout(), repository.locks(),
                                           repository.documents(), repository.mediaFiles(),
                                           std::move(options));
    }
    scene::SceneBackgroundMediaImportCommand command() const {
        scene::SceneBackgroundMediaImportCommand command;
        command.projectID = kMediaImportProject;
        command.operationID = kImportRequestID;
        command.sourceURL = source;
        command.settings.reference = {kAssetID, scene::SceneBackgroundMediaKind::image,
                                      scene::SceneBackgroundMediaOrigin::importedFile};
        return command;
    }
    scene::SceneMutationIntentTransactionRequest request(
        const std::string& intent = "photo") const {
        scene::SceneMutationIntentTransactionRequest request;
        request.key = {kMediaImportProject, "mirel.scene.background.import_media", 1,
                       kImportRequestID};
        request.intent = scene::JSONValue(intent);
        return request;
    }
    static scene::JSONValue output(const scene::SceneBackgroundMediaImportCommit& commit) {
        scene::JSONObject object;
        object.set("revision", scene::JSONValue::integer(commit.revision));
        object.set("sha256", scene::JSONValue(commit.sha256));
        return scene::JSONValue(std::move(object));
    }
    scene::SceneBackgroundMediaImportTransactionCommit runImport(
        SceneMediaImportTransaction::Options options = {}) {
        return importer(std::move(options))
            .importSceneBackgroundMedia(command(), request(), output, {});
    }

    fs::path package() const { return library.packagePath(kMediaImportProject); }
    fs::path assetFile() const {
        return package() / "Assets/Backgrounds" / (std::string(kAssetID) + ".png");
    }
    std::vector<fs::path> stagingFiles() const {
        std::vector<fs::path> files;
        const fs::path folder = package() / ".transactions/scene-v1/media-staging";
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                files.push_back(entry.path());
            }
        }
        return files;
    }
    // What a reopened project must show: the old document and no asset, or the new document
    // with its asset present and holding the copied bytes; never a document naming a missing
    // file, and no receipt left pending.
    bool reopenShowsCompleteState() {
        const SceneDocument document =
            repository.openLibraryProject({kMediaImportProject, std::nullopt}, {}).document;
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
        if (document.revision == 0) {
            EXPECT_TRUE(scene::SceneBackgroundAssetProjection::validatedRecords(document).empty());
            EXPECT_FALSE(fs::exists(assetFile()));
            return false;
        }
        EXPECT_EQ(document.revision, 1);
        const auto records = scene::SceneBackgroundAssetProjection::validatedRecords(document);
        EXPECT_EQ(records.size(), 1u);
        EXPECT_EQ(mirel::testing::media::readBytes(assetFile()),
                  mirel::testing::media::readBytes(source));
        EXPECT_EQ(records.at(0).sha256,
                  "sha256:" + support::sha256Hex(mirel::testing::media::readBytes(source)));
        return true;
    }

    RepositoryTestLibrary library;
    ProjectBackgroundMediaFileCopier cleaner;
    FileProjectRepository repository{
        library.root(), FileProjectRepository::Collaborators{nullptr, &cleaner, nullptr}};
    fs::path source;
};

TEST_F(SceneMediaImportTransactionTest, ImportCommitsAssetAndDocumentAndReplaysTheSameRequest) {
    const auto first = runImport();
    EXPECT_FALSE(first.wasReplayed);
    EXPECT_EQ(first.transaction.revision, 1);
    EXPECT_EQ(first.document, library.documentOnDisk(kMediaImportProject));
    EXPECT_TRUE(fs::exists(assetFile()));
    EXPECT_TRUE(stagingFiles().empty());
    const auto record = scene::SceneBackgroundAssetProjection::record(kAssetID, first.document);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->relativePath, std::string("Assets/Backgrounds/") + kAssetID + ".png");
    EXPECT_EQ(record->operationID, kImportRequestID);
    EXPECT_EQ(record->importedAt, std::chrono::floor<std::chrono::seconds>(record->importedAt));

    // The same request again answers from the receipt without copying: even a vanished source
    // does not matter.
    fs::remove(source);
    const auto second = runImport();
    EXPECT_TRUE(second.wasReplayed);
    EXPECT_EQ(second.output, first.output);
    EXPECT_EQ(second.transaction, first.transaction);
    EXPECT_EQ(library.documentOnDisk(kMediaImportProject).revision, 1);

    const auto replayed = importer().replaySceneBackgroundMediaImport(request(), {});
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->output, first.output);
}

TEST_F(SceneMediaImportTransactionTest, ReusedKeyWithOtherInputIsRefused) {
    runImport();
    try {
        importer().importSceneBackgroundMedia(command(), request("other"), output, {});
        FAIL() << "a reused key was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::requestIDReused);
        EXPECT_EQ(failure.message, "This request key was already used with different input.");
        EXPECT_EQ(failure.suggestedAction, "Create a new request identifier.");
        EXPECT_FALSE(failure.retryable);
    }
}

TEST_F(SceneMediaImportTransactionTest, ReplayWithoutReceiptAnswersNothingOrTheRevisionConflict) {
    EXPECT_FALSE(importer().replaySceneBackgroundMediaImport(request(), {}));
    auto stale = request();
    stale.expectedRevision = 3;
    try {
        importer().replaySceneBackgroundMediaImport(stale, {});
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The project changed before the scene transaction committed.");
        EXPECT_EQ(failure.currentRevision, 0);
    }
}

TEST_F(SceneMediaImportTransactionTest, InvalidRequestsFailBeforeAnyCopy) {
    struct Case {
        const char* name;
        std::function<void(scene::SceneBackgroundMediaImportCommand&,
                           scene::SceneMutationIntentTransactionRequest&)>
            change;
        const char* message;
    };
    const std::string longPath = "/" + std::string(4096, 'a');
    const std::vector<Case> cases{
        {"wallpaper without catalog id",
         [](auto&, auto& r) { r.key.useCase = "mirel.scene.background.import_wallpaper"; },
         "The media import transaction identity is invalid."},
        {"background with catalog id", [](auto& c, auto&) { c.catalogResourceID = "aurora"; },
         "The media import transaction identity is invalid."},
        {"source path of 4097 bytes", [&](auto& c, auto&) { c.sourceURL = longPath; },
         "The media import transaction identity is invalid."},
        {"command and request disagree", [](auto& c, auto&) { c.expectedRevision = 1; },
         "The media import transaction identity is invalid."},
        {"environment video",
         [](auto& c, auto& r) {
             r.key.useCase = "mirel.scene.environment.import_image";
             c.destination = scene::SceneProjectMediaDestination::environment;
             c.settings.reference.kind = scene::SceneBackgroundMediaKind::video;
             c.settings.videoPlayback = scene::SceneBackgroundVideoPlayback{};
         },
         "Only imported images can be used as an environment source."},
        {"screen without target",
         [](auto& c, auto& r) {
             r.key.useCase = "mirel.scene.device_screen.import_media";
             c.destination = scene::SceneProjectMediaDestination::screen;
         },
         "The media destination and target are inconsistent."},
        {"exhausted revision",
         [](auto& c, auto& r) {
             c.expectedRevision = r.expectedRevision = std::numeric_limits<std::int64_t>::max();
         },
         "The project revision can no longer advance."},
    };
    for (const Case& test : cases) {
        auto c = command();
        auto r = request();
        test.change(c, r);
        try {
            importer().importSceneBackgroundMedia(c, r, output, {});
            ADD_FAILURE() << test.name << " was accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, test.message) << test.name;
        }
        EXPECT_TRUE(stagingFiles().empty()) << test.name;
    }
    // A source path of exactly 4096 bytes passes the identity check (and then fails as missing).
    auto c = command();
    c.sourceURL = "/" + std::string(4095, 'a');
    try {
        importer().importSceneBackgroundMedia(c, request(), output, {});
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_NE(failure.message, "The media import transaction identity is invalid.");
    }
}

TEST_F(SceneMediaImportTransactionTest, AssetIdentityAlreadyInTheDocumentIsRefusedAsReuse) {
    runImport();
    auto c = command();
    c.operationID = "import-2";
    auto r = request();
    r.key.requestID = "import-2";
    r.expectedRevision = c.expectedRevision = 1;
    try {
        importer().importSceneBackgroundMedia(c, r, output, {});
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::requestIDReused);
    }
    EXPECT_TRUE(stagingFiles().empty());
}

TEST_F(SceneMediaImportTransactionTest, StaleRevisionIsAConflictWithTheCurrentRevision) {
    auto c = command();
    auto r = request();
    c.expectedRevision = r.expectedRevision = 2;
    try {
        importer().importSceneBackgroundMedia(c, r, output, {});
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 0);
    }
}

// An import that opts in to landing on a newer revision, over another writer's write of another
// section: built on that write when the calling thread's landing scope accepts the document met
// (both stand, the commit names that document); refused as a revision conflict, with its copy gone,
// when the scope refuses the document at either pass, when the request does not opt in, or when no
// scope is open.
TEST_F(SceneMediaImportTransactionTest, AnImportLandsOnANewerRevisionOnlyWhereItsScopeAccepts) {
    struct Case {
        const char* name;
        bool optsIn;
        bool scoped;
        // How many of the scope's asks it accepts; the import asks once per locked pass.
        int accepted;
        bool lands;
    };
    for (const Case c :
         {Case{"accepted", true, true, 2, true},
          Case{"refused at the first pass", true, true, 0, false},
          Case{"refused at the commit's pass", true, true, 1, false},
          Case{"not opted in", false, true, 2, false}, Case{"no scope", true, false, 0, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(package());
        library.addPackage(kMediaImportProject, 0);
        SceneDocument written = library.documentOnDisk(kMediaImportProject);
        written.canvas.duration = 9;
        written.revision = 1;
        RepositoryTestLibrary::writeText(package() / "project.json",
                                         scene::SceneDocumentCodec().encode(written));

        int asked = 0;
        std::vector<std::int64_t> met;
        std::optional<scene::SceneMutationLanding::Scope> scope;
        if (c.scoped) {
            scope.emplace(
                [&](const SceneDocument& loaded,
                    std::int64_t held) -> std::optional<scene::SceneMutationLanding::Operations> {
                    EXPECT_EQ(held, 0);
                    met.push_back(loaded.revision);
                    if (asked++ >= c.accepted) {
                        return std::nullopt;
                    }
                    return scene::SceneMutationLanding::Operations{};
                });
        }
        auto r = request();
        r.landsOnNewerRevision = c.optsIn;
        if (c.lands) {
            const auto commit = importer().importSceneBackgroundMedia(command(), r, output, {});
            EXPECT_EQ(commit.transaction.previousRevision, 1);
            EXPECT_EQ(commit.transaction.revision, 2);
            ASSERT_TRUE(commit.metDocument);
            EXPECT_EQ(*commit.metDocument, written);
            EXPECT_EQ(met, (std::vector<std::int64_t>{1, 1}));
            const SceneDocument onDisk = library.documentOnDisk(kMediaImportProject);
            EXPECT_EQ(onDisk, commit.document);
            EXPECT_EQ(onDisk.revision, 2);
            EXPECT_EQ(onDisk.canvas.duration, 9);
            EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(kAssetID, onDisk));
            EXPECT_TRUE(fs::exists(assetFile()));
            EXPECT_TRUE(stagingFiles().empty());
            continue;
        }
        try {
            importer().importSceneBackgroundMedia(command(), r, output, {});
            ADD_FAILURE() << "the import was built on a newer revision";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::revisionConflict);
            EXPECT_EQ(failure.currentRevision, 1);
        }
        EXPECT_EQ(library.documentOnDisk(kMediaImportProject), written);
        EXPECT_FALSE(fs::exists(assetFile()));
        EXPECT_TRUE(stagingFiles().empty());
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    }
}

// A failure at each file step of the copy leaves the old project and no staging behind, and the
// same request then imports once.
TEST_F(SceneMediaImportTransactionTest, FailureWhileStagingLeavesTheProjectAsItWas) {
    for (FileOperationStep step : {FileOperationStep::write, FileOperationStep::fsync}) {
        FileOperationFaultInjector::failAt(step);
        EXPECT_THROW(runImport(), ProjectOperationFailure) << support::toString(step);
        FileOperationFaultInjector::clear();
        EXPECT_TRUE(stagingFiles().empty());
        EXPECT_FALSE(reopenShowsCompleteState());
    }
    EXPECT_FALSE(runImport().wasReplayed);
    EXPECT_TRUE(reopenShowsCompleteState());
}

struct CommitStepCase {
    SceneMediaImportTransactionStep step;
    bool committedAfterReopen;
};

class SceneMediaImportCommitStepTest : public SceneMediaImportTransactionTest,
                                       public ::testing::WithParamInterface<CommitStepCase> {};

// The disk fails for good at a durable step of the commit (so the in-process recovery fails
// too). The failure is reported, the reopened project is complete on one side or the other, and
// the same request then yields exactly one import and the stored result.
TEST_P(SceneMediaImportCommitStepTest, DiskLostReopensCompleteAndRetriesOnce) {
    SceneMediaImportTransaction::Options options;
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == GetParam().step) {
            loseTheDisk();
        }
    };
    EXPECT_THROW(runImport(options), ProjectOperationFailure);
    FileOperationFaultInjector::clear();
    if (GetParam().step == SceneMediaImportTransactionStep::moveIntoAssets) {
        // The staged copy survives for the recovery as long as the pending receipt names it.
        EXPECT_EQ(stagingFiles().size(), 1u);
    }

    EXPECT_EQ(reopenShowsCompleteState(), GetParam().committedAfterReopen);

    const auto answer = runImport();
    EXPECT_EQ(answer.wasReplayed, GetParam().committedAfterReopen);
    EXPECT_EQ(answer.transaction.revision, 1);
    EXPECT_EQ(answer.output.object()->find("revision")->int64Value(), 1);
    EXPECT_TRUE(reopenShowsCompleteState());
    EXPECT_TRUE(stagingFiles().empty());
}

// A single failed step after the prepared receipt is repaired in the same call, which then
// returns normally.
TEST_P(SceneMediaImportCommitStepTest, OneFailedStepIsRolledForwardInTheSameCall) {
    if (!GetParam().committedAfterReopen) {
        GTEST_SKIP() << "a failed prepared receipt ends the import";
    }
    SceneMediaImportTransaction::Options options;
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == GetParam().step) {
            FileOperationFaultInjector::failAt(FileOperationStep::rename);
        }
    };
    const auto answer = runImport(options);
    FileOperationFaultInjector::clear();
    EXPECT_FALSE(answer.wasReplayed);
    EXPECT_EQ(answer.document, library.documentOnDisk(kMediaImportProject));
    EXPECT_TRUE(reopenShowsCompleteState());
}

// An import left pending before its copy was placed, whose staged copy was then changed, cannot
// be finished: the next open that can write gives it up, so the project opens as it was before
// the import, and the same request then imports afresh.
TEST_F(SceneMediaImportTransactionTest, AChangedStagedCopyGivesUpTheUnfinishedImport) {
    SceneMediaImportTransaction::Options options;
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == SceneMediaImportTransactionStep::moveIntoAssets) {
            loseTheDisk();
        }
    };
    EXPECT_THROW(runImport(options), ProjectOperationFailure);
    FileOperationFaultInjector::clear();
    ASSERT_EQ(stagingFiles().size(), 1u);
    ASSERT_TRUE(testing::changeLastByteInPlace(stagingFiles().front()));

    EXPECT_FALSE(reopenShowsCompleteState());
    const auto answer = runImport();
    EXPECT_FALSE(answer.wasReplayed);
    EXPECT_TRUE(reopenShowsCompleteState());
}

// An import killed after its copy was placed but before the document was written, whose placed
// copy then changed: the next open gives the import up instead of refusing the project for good,
// and keeps the changed file, which is no longer provably the import's.
TEST_F(SceneMediaImportTransactionTest, AChangedPlacedCopyGivesUpTheUnfinishedImport) {
    SceneMediaImportTransaction::Options options;
    options.removeSupersededProjectMedia =
        [&](const SceneDocument& previous, const SceneDocument& current, const fs::path& folder) {
            repository.removeSupersededProjectMedia(previous, current, folder);
        };
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == SceneMediaImportTransactionStep::documentWrite) {
            loseTheDisk();
        }
    };
    EXPECT_THROW(runImport(options), ProjectOperationFailure);
    FileOperationFaultInjector::clear();
    ASSERT_TRUE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    ASSERT_TRUE(fs::exists(assetFile()));
    ASSERT_TRUE(testing::changeLastByteInPlace(assetFile()));
    const std::string changed = mirel::testing::media::readBytes(assetFile());

    const SceneDocument document =
        repository.openLibraryProject({kMediaImportProject, std::nullopt}, {}).document;
    EXPECT_EQ(document.revision, 0);
    EXPECT_TRUE(scene::SceneBackgroundAssetProjection::validatedRecords(document).empty());
    EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    EXPECT_EQ(mirel::testing::media::readBytes(assetFile()), changed);
    // The project stays open to edits.
    EXPECT_EQ(repository.openLibraryProject({kMediaImportProject, 0}, {}).document, document);
}

// An import whose lock file is removed at a step of its commit meets a writer that locks a new
// file and commits a change it is told is made. That change is never overwritten, and what the
// import reports is what the project holds: before the import's prepared receipt lands, the other
// writer never sees the import, which is refused with nothing of it left (no receipt, no copy);
// once the receipt is there, the other writer's recovery finishes the import, which is reported
// made.
TEST_F(SceneMediaImportTransactionTest, AnImportThatLostItsLockReportsWhatTheProjectHolds) {
    struct Case {
        const char* name;
        SceneMediaImportTransactionStep step;
        bool imported;
    };
    const std::vector<Case> cases{
        {"before the prepared receipt", SceneMediaImportTransactionStep::preparedReceipt, false},
        {"before the copy is placed", SceneMediaImportTransactionStep::moveIntoAssets, true},
        {"before the document write", SceneMediaImportTransactionStep::documentWrite, true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(test.name);
        fs::remove_all(package());
        library.addPackage(kMediaImportProject, 0);
        const std::int64_t otherRevision = test.imported ? 1 : 0;
        std::optional<scene::JSONValue> acknowledged;
        SceneMediaImportTransaction::Options options;
        options.removeSupersededProjectMedia = [&](const SceneDocument& previous,
                                                   const SceneDocument& current,
                                                   const fs::path& folder) {
            repository.removeSupersededProjectMedia(previous, current, folder);
        };
        options.beforeStep = [&](SceneMediaImportTransactionStep step) {
            if (step != test.step || acknowledged) {
                return;
            }
            fs::remove(library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock"));
            std::thread([&] {
                FileProjectRepository other(library.root());
                scene::SceneMutationIntentTransactionRequest edit;
                edit.key = {kMediaImportProject, "mirel.scene.canvas.update", 1,
                            "other-" + std::to_string(index)};
                edit.expectedRevision = otherRevision;
                edit.intent = scene::JSONValue("counter");
                acknowledged = other.transactSceneMutationIntent(
                    edit,
                    [](const SceneDocument& current) {
                        scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                        payload.canvas.extensionFields.set("counter",
                                                           scene::JSONValue::integer(500));
                        return std::vector<scene::SceneOperationPayload>{payload};
                    },
                    [](const SceneDocument& committed,
                       const scene::SceneMutationTransactionResult&) {
                        return scene::JSONValue::integer(committed.revision);
                    },
                    {});
            }).join();
        };
        std::optional<scene::SceneBackgroundMediaImportTransactionCommit> answer;
        std::optional<ProjectOperationFailure> refused;
        try {
            answer = runImport(options);
        } catch (const ProjectOperationFailure& failure) {
            refused = failure;
        }
        ASSERT_TRUE(acknowledged.has_value());

        const SceneDocument onDisk = library.documentOnDisk(kMediaImportProject);
        const scene::JSONValue* counter = onDisk.canvas.extensionFields.find("counter");
        if (counter == nullptr) {
            ADD_FAILURE() << "the acknowledged commit was overwritten";
            continue;
        }
        EXPECT_EQ(counter->int64Value(), 500);
        EXPECT_EQ(*acknowledged, scene::JSONValue::integer(otherRevision + 1));
        EXPECT_EQ(onDisk.revision, otherRevision + 1);
        const bool recorded =
            scene::SceneBackgroundAssetProjection::record(kAssetID, onDisk).has_value();
        // Told made exactly when it is in the project.
        EXPECT_EQ(answer.has_value(), recorded) << (refused ? refused->message : "made");
        EXPECT_EQ(recorded, test.imported);
        if (test.imported) {
            ASSERT_TRUE(answer.has_value()) << refused->message;
            EXPECT_EQ(answer->transaction.revision, 1);
            EXPECT_EQ(mirel::testing::media::readBytes(assetFile()),
                      mirel::testing::media::readBytes(source));
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->code, Code::revisionConflict);
            EXPECT_EQ(refused->message,
                      "The project changed before the scene transaction committed.");
            EXPECT_FALSE(fs::exists(assetFile()));
        }
        EXPECT_TRUE(stagingFiles().empty());
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
        EXPECT_EQ(repository.openLibraryProject({kMediaImportProject, std::nullopt}, {}).document,
                  onDisk);
    }
}

// An import paused just before the rename of its document, after every check it makes, while its
// lock file is removed and another writer, locking a new one, gives the import up in its recovery
// (the copy the import placed has changed) after that lock's sweep: the import lands nothing and is
// refused, and the project holds the document before it with no receipt answering the request.
TEST_F(SceneMediaImportTransactionTest, AnImportGivenUpJustBeforeItsRenameLandsNothing) {
    enum Fault {
        toldMade = 1,
        landed = 2,
        receiptsLeft = 4,
        notIntercepted = 8,
        otherFailure = 16,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        bool gaveUp = false;
        // The document's rename exchanges the staged file with "project.json".
        const testing::SystemCallInterception interception(
            __NR_renameat2, testing::SystemCallInterception::ArgumentFlags{4, RENAME_EXCHANGE},
            testing::SystemCallInterception::ThreadHandler(
                [&](pid_t thread, const seccomp_data& call) {
                    const auto* to = reinterpret_cast<const char*>(call.args[3]);
                    if (thread != mine || gaveUp || to == nullptr ||
                        std::string_view(to) != "project.json") {
                        return;
                    }
                    gaveUp = true;
                    testing::changeLastByteInPlace(assetFile());
                    fs::remove(library.root() / ".locks" /
                               (std::string(kMediaImportProject) + ".lock"));
                    // Its lock's sweep ran before the import staged its document: only the
                    // recovery proper is left to run.
                    const ProjectLibraryLayout layout(library.root());
                    const ProjectMediaFileCheck media;
                    const ProjectDocumentStore documents(layout, media);
                    MediaImportRecovery copies(documents, media);
                    SceneMutationRecovery recovery(layout, documents, media, &copies);
                    const support::FileLock lock = ProjectLockManager(layout, nullptr, nullptr)
                                                       .lockProject(kMediaImportProject, {});
                    recovery.recoverPreparedSceneMutationIfNeeded(kMediaImportProject, {}, lock);
                }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        int faults = 0;
        try {
            runImport();
            faults |= toldMade;
        } catch (const ProjectOperationFailure&) {
        } catch (...) {
            faults |= otherFailure;
        }
        if (!gaveUp) {
            faults |= notIntercepted;
        }
        const SceneDocument onDisk = library.documentOnDisk(kMediaImportProject);
        if (onDisk.revision != 0 ||
            scene::SceneBackgroundAssetProjection::record(kAssetID, onDisk).has_value()) {
            faults |= landed;
        }
        const fs::path committed = package() / ".transactions/scene-v1/committed";
        if (fs::exists(package() / ".transactions/scene-v1/pending.json") ||
            (fs::exists(committed) && !fs::is_empty(committed))) {
            faults |= receiptsLeft;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// An importer and another writer (each with a repository of its own, as two processes) work at
// once and remove the project's lock file at seeded points of their commits, so that the other
// one locks a new file meanwhile. Every import told made (or changed, with its receipt to
// recover) is the project's background until the next import, every import told refused never is,
// the other writer's commits are never undone, and no copy is left that the project does not name.
TEST_F(SceneMediaImportTransactionTest, ImportsUnderLockFileChurnTellTheTruthAndLeaveNoCopy) {
    constexpr int kImports = 24;
    constexpr int kOtherCommits = 60;
    const fs::path lockFile =
        library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock");
    const auto loseTheLockSometimes = [&](std::mt19937& random) {
        if (random() % 3 == 0) {
            std::error_code ignored;
            fs::remove(lockFile, ignored);
        }
    };
    const auto background = [](const SceneDocument& document) -> std::string {
        const auto records = scene::SceneBackgroundAssetProjection::validatedRecords(document);
        return records.empty() ? "" : records.back().id;
    };
    std::vector<std::string> faults;
    std::mutex faultsMutex;
    const auto fault = [&](std::string text) {
        const std::lock_guard guard(faultsMutex);
        faults.push_back(std::move(text));
    };
    const auto isConflict = [](const ProjectOperationFailure& failure) {
        return failure.message == "The project changed before the scene transaction committed.";
    };

    std::thread other([&] {
        std::mt19937 random(41);
        FileProjectRepository own(library.root());
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep) { loseTheLockSometimes(random); };
        SceneMutationTransactionProcessor transactor(own.layout(), own.locks(), own.documents(),
                                                     options);
        std::int64_t lastMade = 0;
        for (int value = 1; value <= kOtherCommits; ++value) {
            scene::SceneMutationIntentTransactionRequest edit;
            edit.key = {kMediaImportProject, "mirel.scene.canvas.update", 1,
                        "other-" + std::to_string(value)};
            edit.expectedRevision = library.documentOnDisk(kMediaImportProject).revision;
            edit.intent = scene::JSONValue::integer(value);
            try {
                transactor.commitSceneMutationIntent(
                    edit,
                    [&](const SceneDocument& current) {
                        loseTheLockSometimes(random);
                        scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                        payload.canvas.extensionFields.set("counter",
                                                           scene::JSONValue::integer(value));
                        return std::vector<scene::SceneOperationPayload>{payload};
                    },
                    [](const SceneDocument&, const scene::SceneMutationTransactionResult& result) {
                        return scene::JSONValue::integer(result.revision);
                    },
                    {});
                lastMade = value;
            } catch (const ProjectOperationFailure& failure) {
                if (!failure.projectUnchanged) {
                    // Told changed: after the next lock settles the journal, the value is there.
                    // A failure of that lock is recorded, not thrown out of this thread.
                    try {
                        own.openLibraryProject({kMediaImportProject, std::nullopt}, {});
                    } catch (const ProjectOperationFailure& reopened) {
                        fault("commit " + std::to_string(value) + ": told " + failure.message +
                              ", then reopened: " + reopened.message);
                    }
                    lastMade = value;
                } else if (!isConflict(failure)) {
                    fault("commit " + std::to_string(value) + ": " + failure.message);
                }
            }
            const SceneDocument current = library.documentOnDisk(kMediaImportProject);
            const scene::JSONValue* counter = current.canvas.extensionFields.find("counter");
            const std::int64_t onDisk = counter == nullptr ? 0 : *counter->int64Value();
            if (onDisk != lastMade) {
                fault("commit " + std::to_string(value) + ": disk holds " + std::to_string(onDisk) +
                      ", last made " + std::to_string(lastMade));
            }
        }
    });

    std::mt19937 random(7);
    FileProjectRepository own(library.root());
    SceneMediaImportTransaction::Options options;
    options.removeSupersededProjectMedia =
        [&](const SceneDocument& previous, const SceneDocument& current, const fs::path& folder) {
            own.removeSupersededProjectMedia(previous, current, folder);
        };
    options.beforeStep = [&](SceneMediaImportTransactionStep) { loseTheLockSometimes(random); };
    SceneMediaImportTransaction importer(own.layout(), own.locks(), own.documents(),
                                         own.mediaFiles(), options);
    std::string lastMade;
    for (int index = 1; index <= kImports; ++index) {
        const std::string assetID = "asset_churn_" + std::to_string(index);
        scene::SceneBackgroundMediaImportCommand churned = command();
        churned.operationID = "import-churn-" + std::to_string(index);
        churned.settings.reference.assetID = assetID;
        scene::SceneMutationIntentTransactionRequest churnedRequest = request();
        churnedRequest.key.requestID = churned.operationID;
        churned.expectedRevision = churnedRequest.expectedRevision =
            library.documentOnDisk(kMediaImportProject).revision;
        try {
            importer.importSceneBackgroundMedia(churned, churnedRequest, output, {});
            lastMade = assetID;
        } catch (const ProjectOperationFailure& failure) {
            if (!failure.projectUnchanged) {
                own.openLibraryProject({kMediaImportProject, std::nullopt}, {});
                lastMade = assetID;
            } else if (!isConflict(failure)) {
                fault(assetID + ": " + failure.message);
            }
        }
        const std::string onDisk = background(library.documentOnDisk(kMediaImportProject));
        if (onDisk != lastMade) {
            fault(assetID + ": the background is " + onDisk + ", last made " + lastMade);
        }
    }
    other.join();

    // The next lock settles whatever is pending; then the package holds exactly the copy the
    // project names, and no staged copy.
    const SceneDocument settled =
        repository.openLibraryProject({kMediaImportProject, std::nullopt}, {}).document;
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    EXPECT_EQ(background(settled), lastMade);
    EXPECT_FALSE(lastMade.empty());
    std::set<std::string> copies;
    for (const auto& entry : fs::directory_iterator(package() / "Assets/Backgrounds")) {
        copies.insert(entry.path().stem().string());
    }
    EXPECT_EQ(copies, std::set<std::string>{lastMade});
    EXPECT_TRUE(stagingFiles().empty());
}

// A lock file replaced by a lock that another thread of the same process (the same lock manager)
// takes is a lost lock too: the import asks the lock it holds, not which file its process locked
// last. Nothing more is written through the lost lock (the document write is never reached);
// the import is settled under the lock taken again and reported as what the project holds.
TEST_F(SceneMediaImportTransactionTest, AnImportAsksItsOwnLockAfterItsProcessLockedAReplacement) {
    bool replaced = false;
    bool wroteThroughLostLock = false;
    SceneMediaImportTransaction::Options options;
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == SceneMediaImportTransactionStep::preparedReceipt && !replaced) {
            replaced = true;
            fs::remove(library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock"));
            std::thread([&] {
                const support::FileLock other =
                    repository.locks().lockProject(kMediaImportProject, {});
            }).join();
        } else if (step == SceneMediaImportTransactionStep::documentWrite && replaced) {
            wroteThroughLostLock = true;
        }
    };
    // The lock went before the prepared receipt landed: the receipt never lands, and the import
    // is refused with nothing written.
    try {
        runImport(options);
        ADD_FAILURE() << "the import was made through a lost lock";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict) << failure.message;
        EXPECT_TRUE(failure.projectUnchanged);
    }
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(wroteThroughLostLock);
    EXPECT_EQ(library.documentOnDisk(kMediaImportProject).revision, 0);
    EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    EXPECT_TRUE(stagingFiles().empty());
    // Reopened, it is the project as it was, without the import.
    EXPECT_FALSE(reopenShowsCompleteState());
    // The same request sent again is made, once.
    const auto answer = runImport();
    EXPECT_EQ(answer.transaction.revision, 1);
    const SceneDocument onDisk = library.documentOnDisk(kMediaImportProject);
    EXPECT_EQ(onDisk.revision, 1);
    EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(kAssetID, onDisk).has_value());
    EXPECT_TRUE(reopenShowsCompleteState());
}

// A writer that checked its lock just before another locked the file replacing it writes the
// document while the import's lock stands. The import does not write over it, nor wait for its
// own lock: it is refused, with its receipt and its copy gone, and that document stays.
TEST_F(SceneMediaImportTransactionTest, AnImportLeavesADocumentReplacedUnderItsLockAlone) {
    FileProjectRepository other(library.root());
    SceneDocument replacement = library.documentOnDisk(kMediaImportProject);
    replacement.revision += 1;
    replacement.canvas.extensionFields.set("counter", scene::JSONValue::integer(500));
    SceneMediaImportTransaction::Options options;
    options.removeSupersededProjectMedia =
        [&](const SceneDocument& previous, const SceneDocument& current, const fs::path& folder) {
            repository.removeSupersededProjectMedia(previous, current, folder);
        };
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == SceneMediaImportTransactionStep::documentWrite) {
            other.documents().writeProjectDocumentAtomically(
                replacement, ProjectDocumentStore::CancellationPoint::none);
        }
    };
    try {
        runImport(options);
        ADD_FAILURE() << "the import was made over the replaced document";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict) << failure.message;
        EXPECT_TRUE(failure.projectUnchanged);
    }
    EXPECT_EQ(library.documentOnDisk(kMediaImportProject), replacement);
    EXPECT_FALSE(fs::exists(assetFile()));
    EXPECT_TRUE(stagingFiles().empty());
    EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
}

// Moves a prepared import's copy as the media recovery does, after `before` runs: the point
// between the recovery's look at the receipt and its copy's move.
class CopyMovedAfterALook final : public PreparedMediaCopyRecovering {
public:
    CopyMovedAfterALook(MediaImportRecovery& inner, std::function<void()> before)
        : inner_(inner), before_(std::move(before)) {}
    void checkPreparedMediaCopy(const SceneMutationTransactionReceipt& receipt,
                                const SceneDocument& prepared) const override {
        inner_.checkPreparedMediaCopy(receipt, prepared);
    }
    std::optional<PlacedMediaCopy> recoverPreparedMediaCopyIfNeeded(
        const SceneMutationTransactionReceipt& receipt, const SceneDocument& prepared,
        const fs::path& package) override {
        before_();
        return inner_.recoverPreparedMediaCopyIfNeeded(receipt, prepared, package);
    }

private:
    MediaImportRecovery& inner_;
    std::function<void()> before_;
};

// An import's receipt withdrawn after a writer looked at it and before that writer moved the copy
// into place (the import's own move, or another writer's recovery whose lock is lost too): the
// import is refused, and the copy moved meanwhile, which nothing will name, does not stay in the
// package, also before any later sweep. A document that names the copy keeps it.
TEST_F(SceneMediaImportTransactionTest, ACopyMovedAfterItsReceiptWasWithdrawnDoesNotStay) {
    const auto withdrawPending = [&] {
        const SceneMutationTransactionReceiptStore store(package());
        const auto pending = store.loadPending();
        ASSERT_TRUE(pending.has_value());
        ASSERT_TRUE(store.withdrawPending(*pending));
    };
    const auto recoverInAnotherProcess = [&] {
        fs::remove(library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock"));
        const ProjectLibraryLayout layout(library.root());
        const ProjectMediaFileCheck media;
        const ProjectDocumentStore documents(layout, media);
        MediaImportRecovery copies(documents, media);
        CopyMovedAfterALook withdrawing(copies, [&] {
            withdrawPending();
            // The other writer's lock is lost as well, as it moves the copy.
            fs::remove(library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock"));
        });
        SceneMutationRecovery recovery(layout, documents, media, &withdrawing);
        const support::FileLock lock =
            ProjectLockManager(layout, nullptr, nullptr).lockProject(kMediaImportProject, {});
        EXPECT_THROW(recovery.recoverPreparedSceneMutationIfNeeded(kMediaImportProject, {}, lock),
                     LostProjectWrite);
    };
    struct Case {
        const char* name;
        std::function<void()> atTheMove;
    };
    const std::vector<Case> cases{
        {"the import's own move", withdrawPending},
        {"another writer's recovery", recoverInAnotherProcess},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(package());
        library.addPackage(kMediaImportProject, 0);
        bool paused = false;
        SceneMediaImportTransaction::Options options;
        options.removeSupersededProjectMedia = [&](const SceneDocument& previous,
                                                   const SceneDocument& current,
                                                   const fs::path& folder) {
            repository.removeSupersededProjectMedia(previous, current, folder);
        };
        options.beforeStep = [&](SceneMediaImportTransactionStep step) {
            if (step == SceneMediaImportTransactionStep::moveIntoAssets && !paused) {
                paused = true;
                test.atTheMove();
            }
        };
        try {
            runImport(options);
            ADD_FAILURE() << "an import whose receipt was withdrawn was told made";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::revisionConflict) << failure.message;
            EXPECT_TRUE(failure.projectUnchanged);
        }
        ASSERT_TRUE(paused);
        EXPECT_EQ(library.documentOnDisk(kMediaImportProject).revision, 0);
        EXPECT_FALSE(fs::exists(assetFile()));
        EXPECT_TRUE(stagingFiles().empty());
        EXPECT_FALSE(reopenShowsCompleteState());
    }
    // Made afresh, the import keeps its copy.
    EXPECT_FALSE(runImport().wasReplayed);
    EXPECT_TRUE(reopenShowsCompleteState());
}

// An import that lost its lock rolls its own receipt forward under the lock taken again; its
// receipt is withdrawn just before its copy is renamed into place. The import is refused, and the
// copy it placed goes back to its staging name, which the import then removes: nothing is left.
TEST_F(SceneMediaImportTransactionTest, ACopyAnImportsRecoveryMovesAfterAWithdrawalDoesNotStay) {
    enum Fault {
        toldMade = 1,
        landed = 2,
        copyLeft = 4,
        otherFailure = 8,
        notIntercepted = 16,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        const fs::path lockFile =
            library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock");
        std::atomic<bool> lost{false};
        bool withdrawn = false;
        // The copy's move into place is a no-replace rename to its asset path.
        const testing::SystemCallInterception interception(
            __NR_renameat2, testing::SystemCallInterception::ArgumentFlags{4, RENAME_NOREPLACE},
            testing::SystemCallInterception::ThreadHandler(
                [&](pid_t thread, const seccomp_data& call) {
                    const auto* to = reinterpret_cast<const char*>(call.args[3]);
                    if (thread != mine || !lost || withdrawn || to == nullptr ||
                        fs::path(to) != assetFile()) {
                        return;
                    }
                    withdrawn = true;
                    const SceneMutationTransactionReceiptStore store(package());
                    if (const auto pending = store.loadPending()) {
                        store.withdrawPending(*pending);
                    }
                }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        SceneMediaImportTransaction::Options options;
        options.beforeStep = [&](SceneMediaImportTransactionStep step) {
            if (step == SceneMediaImportTransactionStep::moveIntoAssets && !lost) {
                fs::remove(lockFile);
                lost = true;
            }
        };
        int faults = 0;
        try {
            runImport(options);
            faults |= toldMade;
        } catch (const ProjectOperationFailure& failure) {
            if (!failure.projectUnchanged) {
                faults |= otherFailure;
            }
        } catch (...) {
            faults |= otherFailure;
        }
        if (!withdrawn) {
            faults |= notIntercepted;
        }
        if (library.documentOnDisk(kMediaImportProject).revision != 0) {
            faults |= landed;
        }
        if (fs::exists(assetFile()) || !stagingFiles().empty()) {
            faults |= copyLeft;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// A copy placed for an import whose receipt went is sent back to its staging name only when the
// document on disk provably lacks the import: a newer document may hold it (landed by a recovery
// that could not record it) and then names the copy, which stays.
TEST_F(SceneMediaImportTransactionTest, APlacedCopyGoesBackOnlyWhenTheDocumentLacksTheImport) {
    const SceneDocument base = library.documentOnDisk(kMediaImportProject);
    SceneDocument imported = base;
    imported.revision = base.revision + 1;
    imported.canvas.extensionFields.set("counter", scene::JSONValue::integer(1));
    SceneMutationTransactionReceipt receipt;
    receipt.key = {kMediaImportProject, "mirel.scene.background.media.import", 1, "import-1"};
    receipt.requestFingerprint = "request";
    receipt.result.changed = true;
    receipt.result.previousRevision = base.revision;
    receipt.result.revision = imported.revision;
    receipt.previousDocumentFingerprint = ProjectDocumentStore::documentFingerprint(base);
    receipt.committedDocumentFingerprint = ProjectDocumentStore::documentFingerprint(imported);
    SceneDocument onTop = imported;
    onTop.revision += 1;
    onTop.canvas.extensionFields.set("other", scene::JSONValue::integer(1));
    const fs::path staging = package() / "placed-copy.staging";
    for (const auto& [name, onDisk, goesBack] :
         {std::tuple{"the document it was built on", base, true},
          std::tuple{"a newer document that may hold it", onTop, false}}) {
        SCOPED_TRACE(name);
        repository.documents().writeProjectDocumentAtomically(
            onDisk, ProjectDocumentStore::CancellationPoint::none);
        fs::remove(staging);
        fs::create_directories(assetFile().parent_path());
        RepositoryTestLibrary::writeText(assetFile(), "copy");
        const auto placed = PlacedMediaCopy::justMoved(
            "Assets/Backgrounds/" + assetFile().filename().string(), staging, assetFile());
        ASSERT_TRUE(placed.has_value());
        const SceneMutationTransactionReceiptStore store(package());
        EXPECT_THROW(PlacedMediaCopies::settleNamingPlacedCopy(
                         placed, receipt, store, repository.documents(), [] { return false; },
                         [] { throw LostProjectWrite(); }),
                     LostProjectWrite);
        EXPECT_EQ(fs::exists(assetFile()), !goesBack);
        EXPECT_EQ(fs::exists(staging), goesBack);
    }
}

// An import whose note says its outcome is not known, while the revision it would have made was
// made from the same document by another import of the same request identifier (an audio import,
// recorded): the asset record of that identifier and revision is not this import's, so the same
// request sent again is not told it was made; it is made now (or refused), never answered from
// the note.
TEST_F(SceneMediaImportTransactionTest,
       AnUnsettledImportIsNotToldMadeByAnotherImportOfItsRequestID) {
    const SceneDocument original = library.documentOnDisk(kMediaImportProject);
    runImport();
    const SceneMutationTransactionReceiptStore store(package());
    const auto committed = store.loadCommitted(request().key);
    ASSERT_TRUE(committed);
    // As an import that never landed leaves it: the note, no record, no copy, the old document.
    fs::remove_all(package() / ".transactions/scene-v1/committed");
    store.writeUnsettled(*committed);
    fs::remove(assetFile());
    repository.documents().writeProjectDocumentAtomically(
        original, ProjectDocumentStore::CancellationPoint::none);

    const fs::path theme = library.outside() / "theme.wav";
    mirel::testing::media::writeBytes(theme, mirel::testing::media::monoWAV(4000));
    scene::SceneMutationIntentTransactionRequest audioRequest;
    audioRequest.key = {kMediaImportProject, "mirel.scene.audio.import", 1, kImportRequestID};
    audioRequest.intent = scene::JSONValue("theme");
    scene::SceneAudioImportCommand audio;
    audio.projectID = kMediaImportProject;
    audio.operationID = kImportRequestID;
    audio.sourceURL = theme;
    audio.displayName = "Theme";
    audio.track.assetID = SceneAudioImportTransaction::assetID(audioRequest);
    SceneAudioImportTransaction(repository.layout(), repository.locks(), repository.documents(),
                                repository.mediaFiles())
        .importSceneAudio(audio, audioRequest,
                          [](const scene::SceneAudioImportCommit& made) {
                              return scene::JSONValue(made.asset.sha256);
                          },
                          {});
    ASSERT_EQ(library.documentOnDisk(kMediaImportProject).revision, 1);

    try {
        const auto again = runImport();
        const SceneDocument after = library.documentOnDisk(kMediaImportProject);
        EXPECT_FALSE(again.wasReplayed) << "told made from the note; the project has no image";
        EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(kAssetID, after));
        EXPECT_TRUE(fs::exists(assetFile()));
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_FALSE(scene::SceneBackgroundAssetProjection::record(
            kAssetID, library.documentOnDisk(kMediaImportProject)));
    }
}

// An import that lost its lock finds another writer's document and withdraws its receipt under
// the lock taken again; as it takes the receipt away that lock goes too, and the lock cannot be
// taken any more (a persistent failure of the lock file). Nothing lands the import afterwards: it
// is told refused, as the disk holds, never that it changed the project. A document newer than
// the import found then may hold it (landed by a recovery that could not record it): that is not
// told refused. Where it holds the import's asset record it is told made; else it is not known,
// and told so. The same request sent once the lock works again is answered as made where the
// import is there and told again that it is not known otherwise: never imported twice, never
// refused as a conflict.
TEST_F(SceneMediaImportTransactionTest, AnImportThatCannotTakeItsLockAgainIsToldWhatTheDiskHolds) {
    enum Fault {
        toldChanged = 1,
        toldMade = 2,
        landed = 4,
        receiptsLeft = 8,
        notIntercepted = 16,
        newerToldRefused = 32,
        resendWrong = 64,
        landedNotToldMade = 128,
    };
    enum class Found { otherWritersDocument, newerWithTheImport, newerWithoutTheImport };
    for (const Found found :
         {Found::otherWritersDocument, Found::newerWithTheImport, Found::newerWithoutTheImport}) {
        const bool newerFound = found != Found::otherWritersDocument;
        SCOPED_TRACE(found == Found::otherWritersDocument ? "the other writer's document found"
                     : found == Found::newerWithTheImport ? "a newer document with the import"
                                                          : "a newer document without it");
        fs::remove_all(package());
        library.addPackage(kMediaImportProject, 0);
        SceneDocument replacement = library.documentOnDisk(kMediaImportProject);
        replacement.revision += 1;
        replacement.canvas.extensionFields.set("counter", scene::JSONValue::integer(500));
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            const auto mine = static_cast<pid_t>(::gettid());
            const fs::path lockFile =
                library.root() / ".locks" / (std::string(kMediaImportProject) + ".lock");
            std::atomic<bool> lost{false};
            bool locksFail = false;
            // The withdrawal's taking of the receipt is the rename of "pending.json" in the
            // journal.
            const testing::SystemCallInterception interception(
                __NR_renameat, std::nullopt,
                testing::SystemCallInterception::ThreadHandler(
                    [&](pid_t thread, const seccomp_data& call) {
                        const auto* from = reinterpret_cast<const char*>(call.args[1]);
                        if (thread != mine || !lost || locksFail || from == nullptr ||
                            std::string_view(from) != "pending.json") {
                            return;
                        }
                        locksFail = true;
                        fs::remove(lockFile);
                        if (newerFound) {
                            const auto pending =
                                SceneMutationTransactionReceiptStore(package()).loadPending();
                            if (pending && pending->preparedDocument) {
                                // Written on top of the import by a writer that keeps no
                                // receipt; one whose asset record is not the import's.
                                SceneDocument onTop = *pending->preparedDocument;
                                onTop.revision += 1;
                                if (found == Found::newerWithoutTheImport) {
                                    std::vector<scene::JSONValue> assets(onTop.assets.begin(),
                                                                         onTop.assets.end());
                                    for (scene::JSONValue& asset : assets) {
                                        if (const scene::JSONObject* object = asset.object()) {
                                            scene::JSONObject changed = *object;
                                            changed.set("operationID", scene::JSONValue("another"));
                                            asset = scene::JSONValue(std::move(changed));
                                        }
                                    }
                                    onTop.assets = std::move(assets);
                                }
                                repository.documents().writeProjectDocumentAtomically(
                                    onTop, ProjectDocumentStore::CancellationPoint::none);
                            }
                        }
                        FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::lock);
                    }));
            if (!interception.installed()) {
                return notIntercepted;
            }
            SceneMediaImportTransaction::Options options;
            options.beforeStep = [&](SceneMediaImportTransactionStep step) {
                if (step == SceneMediaImportTransactionStep::moveIntoAssets && !lost) {
                    fs::remove(lockFile);
                    repository.documents().writeProjectDocumentAtomically(
                        replacement, ProjectDocumentStore::CancellationPoint::none);
                    lost = true;
                }
            };
            int faults = 0;
            bool toldMadeFirst = false;
            try {
                runImport(options);
                toldMadeFirst = true;
                if (found != Found::newerWithTheImport) {
                    faults |= toldMade;
                }
            } catch (const ProjectOperationFailure& failure) {
                if (!failure.projectUnchanged && !newerFound) {
                    faults |= toldChanged;
                }
                if (failure.projectUnchanged && newerFound) {
                    faults |= newerToldRefused;
                }
            }
            FileOperationFaultInjector::clear();
            if (!locksFail) {
                faults |= notIntercepted;
            }
            if (found == Found::newerWithTheImport && !toldMadeFirst) {
                faults |= landedNotToldMade;
            }
            if (!newerFound && !(library.documentOnDisk(kMediaImportProject) == replacement)) {
                faults |= landed;
            }
            if (fs::exists(package() / ".transactions/scene-v1/pending.json")) {
                faults |= receiptsLeft;
            }
            if (!newerFound) {
                return faults;
            }
            const SceneDocument before = library.documentOnDisk(kMediaImportProject);
            try {
                const auto again = runImport();
                if (found != Found::newerWithTheImport || !again.wasReplayed ||
                    again.transaction.revision != 1 ||
                    !(library.documentOnDisk(kMediaImportProject) == before)) {
                    faults |= resendWrong;
                }
            } catch (const ProjectOperationFailure& failure) {
                // Not known: told so again, with nothing imported.
                if (found != Found::newerWithoutTheImport || failure.projectUnchanged ||
                    failure.code != ProjectOperationFailure::Code::persistenceFailed ||
                    !(library.documentOnDisk(kMediaImportProject) == before)) {
                    std::fprintf(stderr, "the resend was told: %s\n", failure.message.c_str());
                    faults |= resendWrong;
                }
            }
            return faults;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SceneMediaImportCommitStepTest,
    ::testing::Values(CommitStepCase{SceneMediaImportTransactionStep::preparedReceipt, false},
                      CommitStepCase{SceneMediaImportTransactionStep::moveIntoAssets, true},
                      CommitStepCase{SceneMediaImportTransactionStep::documentWrite, true},
                      CommitStepCase{SceneMediaImportTransactionStep::committedReceipt, true}));

TEST(SceneMediaImportTransactionChecks, SafeImportedFilenamesAndChecksums) {
    EXPECT_TRUE(SceneMediaImportTransaction::isSafeImportedFilename(std::string(180, 'a')));
    EXPECT_TRUE(SceneMediaImportTransaction::isSafeImportedFilename("фото-1.png"));
    EXPECT_FALSE(SceneMediaImportTransaction::isSafeImportedFilename(std::string(181, 'a')));
    EXPECT_FALSE(SceneMediaImportTransaction::isSafeImportedFilename(""));
    EXPECT_FALSE(SceneMediaImportTransaction::isSafeImportedFilename("a..png"));
    EXPECT_FALSE(SceneMediaImportTransaction::isSafeImportedFilename("a b.png"));

    mirel::testing::TemporaryDirectory folder;
    const fs::path file = folder.path() / "file.bin";
    mirel::testing::media::writeBytes(file, "payload");
    const std::string digest = support::sha256Hex("payload");
    std::string upper = digest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::optional<std::string>& authored :
         {std::optional<std::string>{}, std::optional<std::string>(digest),
          std::optional<std::string>("sha256:" + upper)}) {
        EXPECT_EQ(SceneMediaImportTransaction::validatedSHA256(file, authored), digest);
    }
    try {
        SceneMediaImportTransaction::validatedSHA256(file, support::sha256Hex("other"));
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "A packaged asset failed checksum validation.");
    }
}

}  // namespace
}  // namespace mirel::repository

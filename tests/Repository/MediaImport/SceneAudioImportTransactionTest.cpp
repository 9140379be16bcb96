/*
 * Runs audio imports against a real package in a temporary library and checks what the caller is
 * told against what the disk holds. An import passes through a prepared receipt, the copy's move
 * into the assets, the document write and a committed receipt, and the tests break in at these
 * points through the beforeStep hook. The fixture supplies one matching command and request, so
 * repeating an import sends the same request again and exercises replay. Later tests drive the
 * file copier by itself, without a transaction or a document. Injected file faults are set through
 * static calls and have to be cleared before the project is opened or imported again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneAudioImportTransaction.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Repository/MediaImport/MediaFileChanges.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"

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

constexpr const char* kAudioImportProject = "project_audio";
// Used both as the request's key and as the command's operation ID; the two have to agree, and
// reusing it is what turns a second import into a replay.
constexpr const char* kAudioRequestID = "audio-1";

class SceneAudioImportTransactionTest : public ::testing::Test {
public:
    // The package starts at revision 0, which the refusal tests later read back as proof that
    // nothing landed. The source lies outside the package, so an import has to copy it.
    SceneAudioImportTransactionTest() {
        library.addPackage(kAudioImportProject, 0);
        source = library.outside() / "theme.wav";
        fs::create_directories(source.parent_path());
        mirel::testing::media::writeBytes(source, mirel::testing::media::monoWAV(4000));
    }
    // The injector is set through static calls, not through this object, so a fault left armed by
    // a test that ended early would otherwise reach the next test in the process.
    ~SceneAudioImportTransactionTest() override { FileOperationFaultInjector::clear(); }

    // The key stays the same whatever the intent is. Passing another intent therefore makes a
    // reused key with different input, which the import refuses.
    scene::SceneMutationIntentTransactionRequest request(
        const std::string& intent = "theme") const {
        scene::SceneMutationIntentTransactionRequest request;
        request.key = {kAudioImportProject, "mirel.scene.audio.import", 1, kAudioRequestID};
        request.intent = scene::JSONValue(intent);
        return request;
    }
    // Describes the same import as request(). The tests that need a disagreement change the
    // returned copy, so the other fields stay consistent.
    scene::SceneAudioImportCommand command() const {
        scene::SceneAudioImportCommand command;
        command.projectID = kAudioImportProject;
        command.operationID = kAudioRequestID;
        command.sourceURL = source;
        command.displayName = "Theme";
        // The asset ID is derived from the request, not chosen freely: an import whose track
        // carries another ID is refused with "The audio asset identity is invalid."
        command.track.assetID = SceneAudioImportTransaction::assetID(request());
        return command;
    }
    // Builds the answer that is stored with the commit. It comes from the copied asset's checksum,
    // so a replay can be compared with the first run by value.
    static scene::JSONValue output(const scene::SceneAudioImportCommit& commit) {
        return scene::JSONValue(commit.asset.sha256);
    }
    // Builds a new transaction object on each call, so a replay can't rest on state kept in an
    // earlier one. A null `changed` means the plain command(); the request is the default one
    // either way.
    scene::SceneAudioImportTransactionCommit runImport(
        SceneAudioImportTransaction::Options options = {},
        const scene::SceneAudioImportCommand* changed = nullptr) {
        return SceneAudioImportTransaction(repository.layout(), repository.locks(),
                                           repository.documents(), repository.mediaFiles(),
                                           std::move(options))
            .importSceneAudio(changed != nullptr ? *changed : command(), request(), output, {});
    }
    fs::path package() const { return library.packagePath(kAudioImportProject); }
    // A folder that doesn't exist counts as zero, since iterating a missing directory would throw
    // and a refused import may never have created it.
    std::size_t audioFileCount() const {
        const fs::path folder = package() / "Assets/Audio";
        return fs::exists(folder) ? static_cast<std::size_t>(std::distance(
                                        fs::directory_iterator(folder), fs::directory_iterator()))
                                  : 0;
    }

    // Declaration order matters here: the repository is built from the library's root and holds a
    // pointer to the cleaner, so both must be constructed before it and destroyed after it.
    RepositoryTestLibrary library;
    ProjectBackgroundMediaFileCopier cleaner;
    FileProjectRepository repository{
        library.root(), FileProjectRepository::Collaborators{nullptr, &cleaner, nullptr}};
    fs::path source;
};

// Covers the three answers one request key can get: a fresh import, a replay of the stored result,
// and a refusal when the input differs.
TEST_F(SceneAudioImportTransactionTest, ImportInstallsTrackAndReplaysTheSameRequest) {
    const auto first = runImport();
    EXPECT_FALSE(first.wasReplayed);
    EXPECT_EQ(first.document, library.documentOnDisk(kAudioImportProject));
    const auto records = scene::SceneAudioAssetProjection::validatedRecords(first.document);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, command().track.assetID);
    EXPECT_EQ(records[0].id.size(), 52u);
    EXPECT_EQ(records[0].relativePath, "Assets/Audio/" + records[0].id + ".wav");
    // The tolerance allows for rounding in the measured length; 0.49 to 0.51 seconds passes.
    EXPECT_NEAR(records[0].durationSeconds, 0.5, 0.01);
    EXPECT_EQ(scene::SceneAudioProjection::track(first.document)->assetID, records[0].id);
    EXPECT_EQ(mirel::testing::media::readBytes(package() / records[0].relativePath),
              mirel::testing::media::readBytes(source));

    // With the source gone, a second import that tried to copy again would fail, so success shows
    // that the answer came from the stored receipt.
    fs::remove(source);
    const auto second = runImport();
    EXPECT_TRUE(second.wasReplayed);
    EXPECT_EQ(second.output, first.output);
    EXPECT_EQ(audioFileCount(), 1u);

    try {
        // The command is unchanged and valid. The intent "other" is the sole difference, so the
        // refusal can come from nothing but the comparison with the recorded request.
        SceneAudioImportTransaction(repository.layout(), repository.locks(), repository.documents(),
                                    repository.mediaFiles())
            .importSceneAudio(command(), request("other"), output, {});
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::requestIDReused);
        EXPECT_EQ(failure.message, "This request key was already used with different input.");
    }
}

// An audio import that opts in to landing on a newer revision, over another writer's write of
// another section: built on that write when the calling thread's landing scope accepts the
// document met (both stand, the commit names that document); refused as a revision conflict, with
// no copy left, when the scope refuses it at the commit's pass, when the request does not opt in,
// or when no scope is open.
TEST_F(SceneAudioImportTransactionTest, AnImportLandsOnANewerRevisionOnlyWhereItsScopeAccepts) {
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
          Case{"refused at the commit's pass", true, true, 1, false},
          Case{"not opted in", false, true, 2, false}, Case{"no scope", true, false, 0, false}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a new package. The request key is the same in all four, so a receipt
        // left by the accepted case would answer the later ones as replays.
        fs::remove_all(package());
        library.addPackage(kAudioImportProject, 0);
        SceneDocument written = library.documentOnDisk(kAudioImportProject);
        written.canvas.duration = 9;
        // The request still holds revision 0 while the disk is at 1, which is the gap the landing
        // has to bridge. The duration of 9 marks the other writer's change, so its loss would
        // show.
        written.revision = 1;
        RepositoryTestLibrary::writeText(package() / "project.json",
                                         scene::SceneDocumentCodec().encode(written));

        int asked = 0;
        std::vector<std::int64_t> met;
        // Declared outside the `if` so that the scope stays open while the import runs, and ends
        // with the iteration, before the next case begins.
        std::optional<scene::SceneMutationLanding::Scope> scope;
        if (c.scoped) {
            scope.emplace(
                [&](const SceneDocument& loaded,
                    std::int64_t held) -> std::optional<scene::SceneMutationLanding::Operations> {
                    EXPECT_EQ(held, 0);
                    met.push_back(loaded.revision);
                    // The count goes up after the comparison. With accepted = 1 the first ask
                    // compares 0 >= 1 and is accepted, the second compares 1 >= 1 and is refused;
                    // with 2, both asks pass.
                    if (asked++ >= c.accepted) {
                        return std::nullopt;
                    }
                    // An empty list of operations still accepts the document; refusal is the
                    // nullopt above.
                    return scene::SceneMutationLanding::Operations{};
                });
        }
        auto r = request();
        r.landsOnNewerRevision = c.optsIn;
        const auto run = [&] {
            return SceneAudioImportTransaction(repository.layout(), repository.locks(),
                                               repository.documents(), repository.mediaFiles())
                .importSceneAudio(command(), r, output, {});
        };
        if (c.lands) {
            const auto commit = run();
            // The commit counts from the document it met, so it goes from 1 to 2 even though the
            // request held 0.
            EXPECT_EQ(commit.transaction.previousRevision, 1);
            EXPECT_EQ(commit.transaction.revision, 2);
            ASSERT_TRUE(commit.metDocument);
            EXPECT_EQ(*commit.metDocument, written);
            // Two asks, both shown revision 1: the document is put to the scope again at the
            // second locked pass, not accepted once for the whole import.
            EXPECT_EQ(met, (std::vector<std::int64_t>{1, 1}));
            const SceneDocument onDisk = library.documentOnDisk(kAudioImportProject);
            EXPECT_EQ(onDisk, commit.document);
            EXPECT_EQ(onDisk.canvas.duration, 9);
            const auto track = scene::SceneAudioProjection::track(onDisk);
            ASSERT_TRUE(track);
            const auto record = scene::SceneAudioAssetProjection::record(track->assetID, onDisk);
            ASSERT_TRUE(record);
            // The asset record also names the revision the import was built on, 1, and not the 0
            // the request held.
            EXPECT_EQ(record->previousRevision, 1);
            EXPECT_TRUE(fs::exists(package() / record->relativePath));
            continue;
        }
        try {
            run();
            ADD_FAILURE() << "the import was built on a newer revision";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::revisionConflict);
            EXPECT_EQ(failure.currentRevision, 1);
        }
        // Comparing the whole document shows that the other writer's write survived the refusal in
        // full, its revision included.
        EXPECT_EQ(library.documentOnDisk(kAudioImportProject), written);
        EXPECT_EQ(audioFileCount(), 0u);
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
        // Nor a staged copy kept.
        const fs::path staging = package() / ".transactions/scene-v1/media-staging";
        // The staging folder may have been created before the refusal, so an empty one is as good
        // as none.
        EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging));
    }
}

// An import landing on another writer's newer revision whose lock file is removed at a step of its
// commit meets a writer that locks a new file and commits a change it is told is made. That
// change stays, and the import is told made exactly when the project holds it: refused with
// nothing left before its prepared receipt, finished by the other writer's recovery after it.
TEST_F(SceneAudioImportTransactionTest, ALandingImportThatLostItsLockReportsWhatTheProjectHolds) {
    struct Case {
        const char* name;
        SceneMediaImportTransactionStep step;
        // Whether the import ends up in the project, which depends on whether its prepared receipt
        // was on disk for the other writer to find.
        bool imported;
    };
    const Case cases[] = {
        {"before the prepared receipt", SceneMediaImportTransactionStep::preparedReceipt, false},
        {"before the copy is placed", SceneMediaImportTransactionStep::moveIntoAssets, true},
        {"before the document write", SceneMediaImportTransactionStep::documentWrite, true},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ++index;
        fs::remove_all(package());
        library.addPackage(kAudioImportProject, 0);
        SceneDocument written = library.documentOnDisk(kAudioImportProject);
        written.canvas.duration = 9;
        written.revision = 1;
        RepositoryTestLibrary::writeText(package() / "project.json",
                                         scene::SceneDocumentCodec().encode(written));
        // The revision the other writer's edit must expect. With a prepared receipt its recovery
        // first lands the import, taking 1 to 2, and the edit then makes 3; without one the edit
        // goes straight from 1 to 2.
        const std::int64_t otherRevision = test.imported ? 2 : 1;
        std::optional<scene::JSONValue> acknowledged;
        SceneAudioImportTransaction::Options options;
        options.beforeStep = [&](SceneMediaImportTransactionStep step) {
            // Acts once. Should the import reach the same step again after losing its lock, the
            // other writer must not commit a second time.
            if (step != test.step || acknowledged) {
                return;
            }
            // Removing the file doesn't release the import's lock, which stays on the removed
            // file. The next writer creates and locks a new file, so both believe they hold the
            // project.
            fs::remove(library.root() / ".locks" / (std::string(kAudioImportProject) + ".lock"));
            // Joined at once, so the other commit is complete before the import goes on from this
            // step. The separate thread also keeps the edit out of the landing scope opened on the
            // test's thread.
            std::thread([&] {
                FileProjectRepository other(library.root());
                scene::SceneMutationIntentTransactionRequest edit;
                edit.key = {kAudioImportProject, "mirel.scene.canvas.update", 1,
                            "other-" + std::to_string(index)};
                edit.expectedRevision = otherRevision;
                edit.intent = scene::JSONValue("counter");
                acknowledged = other.transactSceneMutationIntent(
                    edit,
                    [](const SceneDocument& current) {
                        // Starts from the current canvas and adds one field, so the duration of 9
                        // is carried along and can be checked afterwards.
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
        // Accepts whatever document is met, so a refusal in this test comes from the lost lock and
        // not from the scope.
        const scene::SceneMutationLanding::Scope landing([](const SceneDocument&, std::int64_t) {
            return std::optional(scene::SceneMutationLanding::Operations{});
        });
        auto r = request();
        r.landsOnNewerRevision = true;
        // One of the two is set by the run: the commit if the import was told made, the failure if
        // it was refused.
        std::optional<scene::SceneAudioImportTransactionCommit> answer;
        std::optional<ProjectOperationFailure> refused;
        try {
            answer = SceneAudioImportTransaction(repository.layout(), repository.locks(),
                                                 repository.documents(), repository.mediaFiles(),
                                                 options)
                         .importSceneAudio(command(), r, output, {});
        } catch (const ProjectOperationFailure& failure) {
            refused = failure;
        }
        ASSERT_TRUE(acknowledged.has_value());
        const SceneDocument onDisk = library.documentOnDisk(kAudioImportProject);
        const scene::JSONValue* counter = onDisk.canvas.extensionFields.find("counter");
        // The central check: a commit that was acknowledged to the other writer has to be on disk,
        // whatever became of the import.
        ASSERT_NE(counter, nullptr) << "the acknowledged commit was overwritten";
        EXPECT_EQ(counter->int64Value(), 500);
        EXPECT_EQ(onDisk.canvas.duration, 9);
        EXPECT_EQ(onDisk.revision, otherRevision + 1);
        const auto track = scene::SceneAudioProjection::track(onDisk);
        // Compares the report with the project itself before the expected outcome is considered,
        // so a wrong answer shows up separately from an unexpected result.
        EXPECT_EQ(answer.has_value(), track.has_value()) << (refused ? refused->message : "made");
        EXPECT_EQ(track.has_value(), test.imported);
        EXPECT_EQ(audioFileCount(), test.imported ? 1u : 0u);
        if (!test.imported) {
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->code, Code::revisionConflict);
        }
        const fs::path staging = package() / ".transactions/scene-v1/media-staging";
        EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging));
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    }
}

// Each case spoils one field of an otherwise valid command and expects the refusal's exact
// message. The revision is checked after the loop, which shows that none of them landed.
TEST_F(SceneAudioImportTransactionTest, InconsistentRequestsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(scene::SceneAudioImportCommand&)> change;
        const char* message;
    };
    const std::vector<Case> cases{
        {"imported file with catalog id", [](auto& c) { c.catalogID = "theme"; },
         "The audio import request is inconsistent."},
        {"catalog origin without catalog id",
         [](auto& c) { c.origin = scene::SceneAudioAssetOrigin::bundledCatalog; },
         "The audio import request is inconsistent."},
        {"foreign asset id", [](auto& c) { c.track.assetID = "asset_audio_other"; },
         "The audio asset identity is invalid."},
    };
    for (const Case& test : cases) {
        auto c = command();
        test.change(c);
        try {
            runImport({}, &c);
            ADD_FAILURE() << test.name;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, test.message) << test.name;
        }
    }
    EXPECT_EQ(library.documentOnDisk(kAudioImportProject).revision, 0);
}

TEST_F(SceneAudioImportTransactionTest, UnsavedPreparedReceiptLeavesTheProjectUntouched) {
    SceneAudioImportTransaction::Options options;
    options.beforeStep = [](SceneMediaImportTransactionStep step) {
        // The fault is armed at this step and not before the import, because staging the copy also
        // writes and would fail first.
        if (step == SceneMediaImportTransactionStep::preparedReceipt) {
            FileOperationFaultInjector::failAt(FileOperationStep::write);
        }
    };
    try {
        runImport(options);
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::persistenceFailed);
        // The failure reports revision 0, telling the caller that the project is still where it
        // was.
        EXPECT_EQ(failure.currentRevision, 0);
    }
    EXPECT_EQ(library.documentOnDisk(kAudioImportProject).revision, 0);
    EXPECT_EQ(audioFileCount(), 0u);
}

// Adds the step to interrupt as the test parameter; package, request and helpers come from the
// base fixture.
class SceneAudioImportStepTest
    : public SceneAudioImportTransactionTest,
      public ::testing::WithParamInterface<SceneMediaImportTransactionStep> {};

// The disk fails for good from a step after the prepared receipt: the next mutation lock
// completes the import, and the retried request replays it.
TEST_P(SceneAudioImportStepTest, InterruptedImportIsCompletedOnTheNextMutationLock) {
    SceneAudioImportTransaction::Options options;
    options.beforeStep = [&](SceneMediaImportTransactionStep step) {
        if (step == GetParam()) {
            loseTheDisk();
        }
    };
    // The fault persists until it is cleared, so the import can't repair itself within the call
    // and has to report a failure.
    EXPECT_THROW(runImport(options), ProjectOperationFailure);
    FileOperationFaultInjector::clear();

    // Opening the project takes the lock and settles the pending receipt. Revision 1 below shows
    // that the import was rolled forward, not dropped.
    const SceneDocument document =
        repository.openLibraryProject({kAudioImportProject, std::nullopt}, {}).document;
    EXPECT_EQ(document.revision, 1);
    EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    repository.mediaFiles().validateBackgroundAssetFiles(document, package(), true, {});
    // The recovery must have left a receipt that answers this key. Otherwise the retry would
    // import again or be refused, instead of being replayed.
    const auto retried = runImport();
    EXPECT_TRUE(retried.wasReplayed);
    EXPECT_EQ(audioFileCount(), 1u);
}

// The prepared receipt step is left out because a failure there ends the import with the project
// untouched, which a test of its own covers.
INSTANTIATE_TEST_SUITE_P(Steps, SceneAudioImportStepTest,
                         ::testing::Values(SceneMediaImportTransactionStep::moveIntoAssets,
                                           SceneMediaImportTransactionStep::documentWrite,
                                           SceneMediaImportTransactionStep::committedReceipt));

// Drives stage() directly, so the refusals are the copier's own and no receipt or document is
// involved.
TEST_F(SceneAudioImportTransactionTest, CopierRefusesWhatIsNotASingleDecodableAudioFile) {
    const ProjectAudioFileCopier copier;
    const fs::path outside = library.outside();
    struct Case {
        const char* name;
        std::string bytes;
        const char* file;
    };
    for (const Case& test :
         {Case{"empty", "", "empty.wav"}, Case{"not audio", "plain", "notes.txt"},
          Case{"garbage", std::string(64, 'x'), "noise.wav"}}) {
        mirel::testing::media::writeBytes(outside / test.file, test.bytes);
        try {
            copier.stage(
                {kAudioRequestID, outside / test.file, package(), command().track.assetID});
            ADD_FAILURE() << test.name;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The selected audio file is unsupported or too large.")
                << test.name;
        }
    }
    // The link points at the valid source used by the other tests, so it is refused for being a
    // link and not for its content.
    fs::create_symlink(source, outside / "link.wav");
    EXPECT_THROW(
        copier.stage({kAudioRequestID, outside / "link.wav", package(), command().track.assetID}),
        ProjectOperationFailure);
    // Counts staged files after all four refusals, taking a missing folder as zero: a refused
    // source must leave no partial copy.
    EXPECT_EQ(fs::exists(package() / ".transactions/scene-v1/media-staging")
                  ? std::distance(
                        fs::directory_iterator(package() / ".transactions/scene-v1/media-staging"),
                        fs::directory_iterator())
                  : 0,
              0);
}

TEST_F(SceneAudioImportTransactionTest, CommitOrRecoverAcceptsOnlyTheSameBytes) {
    const ProjectAudioFileCopier copier;
    const auto copy = copier.stage({kAudioRequestID, source, package(), command().track.assetID});
    // True means that this call moved the copy into place. The repeat below returns false because
    // the same bytes are already there, which lets a recovery run it again without harm.
    EXPECT_TRUE(copier.commitOrRecover(copy));
    EXPECT_FALSE(copier.commitOrRecover(copy));  // already in place

    // Staged for the same asset ID, so it shares its destination with the copy placed above.
    // Replacing that file with other audio makes the commit refuse to overwrite it.
    auto other = copier.stage({kAudioRequestID, source, package(), command().track.assetID});
    mirel::testing::media::writeBytes(copy.destinationURL, mirel::testing::media::monoWAV(10));
    try {
        copier.commitOrRecover(other);
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::destinationConflict);
    }
    // Now neither the placed file nor the staged one exists, so there is nothing to move and
    // nothing to accept as already placed.
    fs::remove(copy.destinationURL);
    copier.discard(other);
    try {
        copier.commitOrRecover(other);
        FAIL();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The audio file changed during import.");
    }
}

// A staged or committed copy changed in place since the copier wrote it (same size, one byte
// different) is read again and refused.
TEST_F(SceneAudioImportTransactionTest, CopiesChangedInPlaceAreReadAgainAndRefused) {
    const ProjectAudioFileCopier copier;
    // Returns the failure's code so that each expectation fits on one line. If nothing is thrown
    // the test is marked failed, and the code returned is one that neither caller expects.
    const auto codeOf = [&](const PreparedProjectAudioCopy& copy) {
        try {
            copier.commitOrRecover(copy);
        } catch (const ProjectOperationFailure& failure) {
            return failure.code;
        }
        ADD_FAILURE() << "no failure";
        return Code::internalError;
    };
    const auto staged = copier.stage({kAudioRequestID, source, package(), command().track.assetID});
    ASSERT_TRUE(testing::changeLastByteInPlace(staged.stagingURL));
    // The code depends on where the change is found: a changed staged copy fails its integrity
    // check and is never placed, while a changed file at the destination is a conflict.
    EXPECT_EQ(codeOf(staged), Code::resourceIntegrityFailed);
    EXPECT_FALSE(fs::exists(staged.destinationURL));
    // Clears away the altered copy before the same asset is staged again.
    copier.discard(staged);

    const auto copy = copier.stage({kAudioRequestID, source, package(), command().track.assetID});
    EXPECT_TRUE(copier.commitOrRecover(copy));
    ASSERT_TRUE(testing::changeLastByteInPlace(copy.destinationURL));
    EXPECT_EQ(codeOf(copy), Code::destinationConflict);
}

TEST_F(SceneAudioImportTransactionTest, StagingSparesTheCopyAnInterruptedImportStillNeeds) {
    const fs::path staging = package() / ".transactions/scene-v1/media-staging";
    fs::create_directories(staging);
    mirel::testing::media::writeBytes(staging / "media-pending.wav", "data");
    mirel::testing::media::writeBytes(staging / "media-orphan.wav", "left behind");
    // The receipt names one of the two files. That name is what separates a copy still needed for
    // recovery from one that nothing refers to.
    testing::writePendingMediaReceipt(package(), "media-pending.wav");

    const ProjectAudioFileCopier copier;
    // Staging a new copy also sweeps the folder. If the sweep took the file named by the receipt,
    // the interrupted import could no longer be finished.
    const auto copy = copier.stage({kAudioRequestID, source, package(), command().track.assetID});
    EXPECT_TRUE(fs::exists(staging / "media-pending.wav"));
    EXPECT_FALSE(fs::exists(staging / "media-orphan.wav"));
    copier.discard(copy);
}

}  // namespace
}  // namespace mirel::repository

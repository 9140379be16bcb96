#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/MediaImport/SceneAudioImportTransaction.h"
#include "Mirel/Repository/MediaImport/SupersededProjectMediaRemover.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionProcessor.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/MediaImport/MediaFileChanges.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/UnprivilegedChild.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::JSONValue;
using scene::SceneDocument;
using scene::SceneMutationIntentTransactionRequest;
using testing::RepositoryTestLibrary;

constexpr const char* kReplacedMediaProject = "project_replaced_media";

// Media and audio imports and scene transactions through the repository's own ports, each of
// which replaces the project document and must then delete the copies nothing names any more.
class FileProjectRepositoryMediaTest : public ::testing::Test {
public:
    FileProjectRepositoryMediaTest() {
        library.addPackage(kReplacedMediaProject, 0);
        fs::create_directories(library.outside());
        image = library.outside() / "photo.png";
        media::writeBytes(image, media::encodeImage(16, 12, "PNG"));
        audio = library.outside() / "theme.wav";
        media::writeBytes(audio, media::monoWAV(4000));
    }

    std::int64_t revision() const { return library.documentOnDisk(kReplacedMediaProject).revision; }
    fs::path package() const { return library.packagePath(kReplacedMediaProject); }

    SceneMutationIntentTransactionRequest request(const std::string& useCase,
                                                  const std::string& requestID) const {
        SceneMutationIntentTransactionRequest request;
        request.key = {kReplacedMediaProject, useCase, 1, requestID};
        request.expectedRevision = revision();
        request.intent = JSONValue(requestID);
        return request;
    }

    // Imports the image as the background under `assetID` (through `repository` unless given);
    // returns the copy's path.
    fs::path importImage(const std::string& assetID) { return importImage(repository, assetID); }
    fs::path importImage(FileProjectRepository& through, const std::string& assetID) {
        const auto request = this->request("mirel.scene.background.import_media", assetID);
        scene::SceneBackgroundMediaImportCommand command;
        command.projectID = kReplacedMediaProject;
        command.expectedRevision = request.expectedRevision;
        command.operationID = assetID;
        command.sourceURL = image;
        command.settings.reference = {assetID, scene::SceneBackgroundMediaKind::image,
                                      scene::SceneBackgroundMediaOrigin::importedFile};
        const auto commit = through.importSceneBackgroundMedia(
            command, request,
            [](const scene::SceneBackgroundMediaImportCommit& commit) {
                return JSONValue(commit.sha256);
            },
            {});
        EXPECT_FALSE(commit.wasReplayed);
        EXPECT_EQ(commit.document, library.documentOnDisk(kReplacedMediaProject));
        const auto replayed = through.replaySceneBackgroundMediaImport(request, {});
        EXPECT_TRUE(replayed && replayed->wasReplayed && replayed->output == commit.output);
        const auto record = scene::SceneBackgroundAssetProjection::record(assetID, commit.document);
        EXPECT_TRUE(record);
        return record ? package() / record->relativePath : fs::path();
    }

    // Imports the audio file as the background track; returns the copy's path.
    fs::path importAudio(const std::string& requestID) {
        const auto request = this->request("mirel.scene.audio.import", requestID);
        scene::SceneAudioImportCommand command;
        command.projectID = kReplacedMediaProject;
        command.expectedRevision = request.expectedRevision;
        command.operationID = requestID;
        command.sourceURL = audio;
        command.displayName = "Theme";
        command.track.assetID = SceneAudioImportTransaction::assetID(request);
        const auto commit =
            repository.importSceneAudio(command, request,
                                        [](const scene::SceneAudioImportCommit& commit) {
                                            return JSONValue(commit.asset.sha256);
                                        },
                                        {});
        EXPECT_FALSE(commit.wasReplayed);
        EXPECT_EQ(commit.document, library.documentOnDisk(kReplacedMediaProject));
        const auto replayed = repository.replaySceneAudioImport(request, {});
        EXPECT_TRUE(replayed && replayed->wasReplayed && replayed->output == commit.output);
        const auto records = scene::SceneAudioAssetProjection::validatedRecords(commit.document);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? fs::path() : package() / records[0].relativePath;
    }

    // Removes the background track with a scene transaction (through `repository` unless given).
    void removeAudio(const std::string& requestID) { removeAudio(repository, requestID); }
    void removeAudio(FileProjectRepository& through, const std::string& requestID) {
        const auto commit = through.commitSceneMutationIntent(
            request("mirel.scene.audio.remove", requestID),
            [](const SceneDocument&) {
                return std::vector<scene::SceneOperationPayload>{
                    scene::SceneOperationPayload::RemoveBackgroundAudio{}};
            },
            [](const SceneDocument&, const scene::SceneMutationTransactionResult& result) {
                return JSONValue::integer(result.revision);
            },
            {});
        EXPECT_TRUE(commit.transaction.changed);
    }

    SceneHistoryAssetRetentionLease retainCurrentDocument() {
        return repository.retainSceneHistoryAssets(
            kReplacedMediaProject, {library.documentOnDisk(kReplacedMediaProject)}, {});
    }

    RepositoryTestLibrary library;
    ProjectBackgroundMediaFileCopier cleaner;
    FileProjectRepository repository{
        library.root(), FileProjectRepository::Collaborators{nullptr, &cleaner, nullptr}};
    fs::path image;
    fs::path audio;
};

TEST_F(FileProjectRepositoryMediaTest, BackgroundImportDeletesTheReplacedCopyUnlessALeaseNamesIt) {
    const fs::path first = importImage("asset_first");
    ASSERT_TRUE(fs::exists(first));

    // Undo history still shows the first image: replacing it keeps the copy.
    const auto lease = retainCurrentDocument();
    const fs::path second = importImage("asset_second");
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    repository.releaseSceneHistoryAssetRetention(lease);
    EXPECT_FALSE(fs::exists(first));

    // Without a lease the replaced copy goes with the commit.
    const fs::path third = importImage("asset_third");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(third));
    EXPECT_EQ(revision(), 3);
}

TEST_F(FileProjectRepositoryMediaTest, AudioImportDeletesTheReplacedTrackUnlessALeaseNamesIt) {
    const fs::path first = importAudio("audio-1");
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(media::readBytes(first), media::readBytes(audio));

    const auto lease = retainCurrentDocument();
    const fs::path second = importAudio("audio-2");
    ASSERT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    repository.releaseSceneHistoryAssetRetention(lease);
    EXPECT_FALSE(fs::exists(first));

    const fs::path third = importAudio("audio-3");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(third));
}

TEST_F(FileProjectRepositoryMediaTest,
       SceneTransactionDeletesMediaItStopsUsingUnlessALeaseNamesIt) {
    const fs::path kept = importAudio("audio-kept");
    const auto lease = retainCurrentDocument();
    removeAudio("remove-1");
    EXPECT_TRUE(fs::exists(kept));
    repository.releaseSceneHistoryAssetRetention(lease);
    EXPECT_FALSE(fs::exists(kept));

    const fs::path dropped = importAudio("audio-dropped");
    removeAudio("remove-2");
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_TRUE(scene::SceneAudioAssetProjection::validatedRecords(
                    library.documentOnDisk(kReplacedMediaProject))
                    .empty());
}

// The replaced copy is deleted only while it holds the recorded bytes: one changed in place
// since its import (same size, one byte different) is no longer the recorded copy and stays.
TEST_F(FileProjectRepositoryMediaTest, ReplacedCopyChangedInPlaceIsKept) {
    const fs::path first = importImage("asset_first");
    ASSERT_TRUE(testing::changeLastByteInPlace(first));

    const fs::path second = importImage("asset_second");
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

// One of the project's own media copies deleted, emptied or edited in place does not lock the
// project away: it opens with its document as it was, a consistent copy of it can be read (for an
// export, which then reports the file), and the next edit, an import, commits.
TEST_F(FileProjectRepositoryMediaTest, ProjectWhoseMediaCopyIsMissingOrChangedStillOpensAndEdits) {
    struct Case {
        const char* name;
        std::function<fs::path()> import;
        std::function<void(const fs::path&)> spoil;
    };
    const auto deleted = [](const fs::path& copy) { ASSERT_TRUE(fs::remove(copy)); };
    const auto edited = [](const fs::path& copy) {
        ASSERT_TRUE(testing::changeLastByteInPlace(copy));
    };
    const auto emptied = [](const fs::path& copy) { media::writeBytes(copy, ""); };
    int next = 0;
    const std::vector<Case> cases{
        {"picture deleted", [&] { return importImage("asset_pic_" + std::to_string(++next)); },
         deleted},
        {"picture edited", [&] { return importImage("asset_pic_" + std::to_string(++next)); },
         edited},
        {"audio deleted", [&] { return importAudio("audio-" + std::to_string(++next)); }, deleted},
        {"audio emptied", [&] { return importAudio("audio-" + std::to_string(++next)); }, emptied},
        {"audio edited", [&] { return importAudio("audio-" + std::to_string(++next)); }, edited},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path copy = test.import();
        test.spoil(copy);
        const SceneDocument before = library.documentOnDisk(kReplacedMediaProject);

        FileProjectRepository reopened(library.root());
        EXPECT_EQ(reopened.openLibraryProject({kReplacedMediaProject, {}}, {}).document, before);
        EXPECT_EQ(
            reopened.readLibraryProjectSnapshot({kReplacedMediaProject, {}}, {}).project.document,
            before);
        // The next change commits, the missing copy still named where it was.
        const fs::path replacement = importImage("asset_next_" + std::to_string(++next));
        EXPECT_TRUE(fs::exists(replacement));
        EXPECT_EQ(library.documentOnDisk(kReplacedMediaProject).revision, before.revision + 1);
    }
}

// A copy changed in place stays through every later clean-up: the commit that replaces it, the
// next commit and the next open.
TEST_F(FileProjectRepositoryMediaTest, CopyChangedInPlaceSurvivesLaterCommitsAndOpens) {
    struct Case {
        const char* name;
        std::function<void()> next;
    };
    const std::vector<Case> cases{
        {"next import", [&] { importImage("asset_next_" + std::to_string(revision())); }},
        {"next open",
         [&] {
             FileProjectRepository(library.root())
                 .openLibraryProject({kReplacedMediaProject, {}}, {});
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string suffix = std::to_string(revision());
        const fs::path changed = importImage("asset_changed_" + suffix);
        ASSERT_TRUE(testing::changeLastByteInPlace(changed));
        const std::string bytes = media::readBytes(changed);
        importImage("asset_replacing_" + suffix);
        ASSERT_TRUE(fs::exists(changed));
        test.next();
        EXPECT_TRUE(fs::exists(changed));
        EXPECT_EQ(media::readBytes(changed), bytes);
    }
}

// Files in the media folders named as imports name them but put there by someone else are never
// swept, at open or after a commit.
TEST_F(FileProjectRepositoryMediaTest, FilesTheLibraryDidNotWriteSurviveOpensAndCommits) {
    const fs::path placedImage = package() / "Assets/Backgrounds/asset_user_placed.png";
    const fs::path placedAudio = package() / "Assets/Audio/asset_audio_user_placed.wav";
    fs::create_directories(placedImage.parent_path());
    fs::create_directories(placedAudio.parent_path());
    fs::copy_file(image, placedImage);
    fs::copy_file(audio, placedAudio);

    FileProjectRepository(library.root()).openLibraryProject({kReplacedMediaProject, {}}, {});
    EXPECT_TRUE(fs::exists(placedImage));
    EXPECT_TRUE(fs::exists(placedAudio));
    importImage("asset_first");
    importAudio("audio-1");
    importImage("asset_second");
    FileProjectRepository(library.root()).openLibraryProject({kReplacedMediaProject, {}}, {});
    EXPECT_TRUE(fs::exists(placedImage));
    EXPECT_TRUE(fs::exists(placedAudio));
}

// A symbolic link in place of the copy journal's folder refuses an import before it changes
// anything, so the project keeps its document, has no pending transaction and still opens.
TEST_F(FileProjectRepositoryMediaTest, ImportsRefuseALinkedCopyJournalBeforeChangingAnything) {
    const fs::path elsewhere = library.outside() / "copies";
    fs::create_directories(elsewhere);
    fs::create_directories(package() / ".transactions/scene-v1");
    fs::create_directory_symlink(elsewhere, package() / ".transactions/scene-v1/media-copies");
    const SceneDocument before = library.documentOnDisk(kReplacedMediaProject);
    const std::vector<std::function<void()>> imports = {[&] { importImage("asset_linked"); },
                                                        [&] { importAudio("audio-linked"); }};
    for (const auto& import : imports) {
        try {
            import();
            ADD_FAILURE() << "the import went through";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The scene transaction store is unsafe.");
        }
        EXPECT_EQ(library.documentOnDisk(kReplacedMediaProject), before);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(package() / ".transactions/scene-v1/pending.json"));
    }
    EXPECT_EQ(FileProjectRepository(library.root())
                  .openLibraryProject({kReplacedMediaProject, {}}, {})
                  .document,
              before);
}

// The sweep for copies whose replacing commit never got to remove them: a recorded copy that
// nothing names and that holds its recorded bytes goes, with its journal entry; a recorded copy
// changed since stays for good; a copy that is named stays.
TEST_F(FileProjectRepositoryMediaTest, SweepDeletesOnlyRecordedCopiesThatStillMatch) {
    const fs::path orphan = importImage("asset_orphan");
    // A recorded copy changed since it was recorded.
    const fs::path changed = package() / "Assets/Backgrounds/asset_changed.png";
    fs::copy_file(orphan, changed);
    const auto record = scene::SceneBackgroundAssetProjection::validatedRecords(
                            library.documentOnDisk(kReplacedMediaProject))
                            .at(0);
    ProjectMediaCopyJournal(package()).record(
        {"Assets/Backgrounds/asset_changed.png", record.byteCount, record.sha256});
    ASSERT_TRUE(testing::changeLastByteInPlace(changed));
    // A later document that no longer names the images (their replacement was committed by a
    // process that died before it removed them), then a track named by the document.
    library.addPackage(RepositoryTestLibrary::document(kReplacedMediaProject, revision()));
    const fs::path named = importAudio("audio-named");
    const SceneDocument kept = library.documentOnDisk(kReplacedMediaProject);

    SupersededProjectMediaRemover remover(HistoryAssetRetentionStore::shared());
    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::exists(named));
    std::set<std::string> listed;
    for (const auto& entry : ProjectMediaCopyJournal(package()).entries()) {
        listed.insert(entry.relativePath);
    }
    EXPECT_EQ(listed, std::set<std::string>{fs::relative(named, package()).string()});

    // Once the changed copy is no longer listed, nothing removes it.
    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_TRUE(fs::exists(changed));
}

// The sweep deletes what the journal names, so an entry another user wrote, or any entry in a
// journal folder another user owns, names nothing: the unreferenced copy it lists stays.
TEST_F(FileProjectRepositoryMediaTest, SweepIgnoresJournalEntriesOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    constexpr uid_t kOtherUser = 4242;
    const fs::path orphan = importImage("asset_orphan");
    const fs::path copies = package() / ".transactions/scene-v1/media-copies";
    ASSERT_EQ(ProjectMediaCopyJournal(package()).entries().size(), 1u);
    // A later document that names none of the copies.
    const SceneDocument kept = RepositoryTestLibrary::document(kReplacedMediaProject, revision());
    library.addPackage(kept);
    SupersededProjectMediaRemover remover(HistoryAssetRetentionStore::shared());

    const auto chownAll = [&](bool folder, bool entries) {
        ASSERT_EQ(::chown(copies.c_str(), folder ? kOtherUser : ::geteuid(), -1), 0);
        for (const auto& item : fs::directory_iterator(copies)) {
            ASSERT_EQ(::chown(item.path().c_str(), entries ? kOtherUser : ::geteuid(), -1), 0);
        }
    };
    for (const auto& [folder, entries] : {std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(folder ? "folder of another user" : "entry of another user");
        chownAll(folder, entries);
        EXPECT_TRUE(ProjectMediaCopyJournal(package()).entries().empty());
        remover.removeUnreferencedImportCopies({&kept}, package());
        EXPECT_TRUE(fs::exists(orphan));
    }
    // Given back to the user, the same journal is trusted again.
    chownAll(false, false);
    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_FALSE(fs::exists(orphan));
}

// The sweep deletes only a file it can prove it made: a journal entry proves nothing once the file
// at its path is another file of the same name, lies outside the package through a linked folder,
// or the entry itself climbs out of its folder, is torn, or came from another package's journal.
TEST_F(FileProjectRepositoryMediaTest, SweepDeletesNothingTheJournalDoesNotProveOurs) {
    struct Case {
        const char* name;
        // Arranges the case for the unreferenced copy at `copy`; returns the file that must stay.
        std::function<fs::path(const fs::path& copy, const ProjectMediaCopyJournal::Entry&)>
            arrange;
    };
    const fs::path copies = package() / ".transactions/scene-v1/media-copies";
    const auto writeEntry = [&](const std::string& relativePath, std::int64_t byteCount,
                                const std::string& sha256, const std::string& packageMember = {}) {
        RepositoryTestLibrary::writeText(copies / (support::sha256Hex(relativePath) + ".json"),
                                         "{\"byteCount\":" + std::to_string(byteCount) +
                                             packageMember + ",\"relativePath\":\"" + relativePath +
                                             "\",\"sha256\":\"" + sha256 + "\"}");
    };
    const auto linkOut = [&](const fs::path& folder, const std::string& outsideName) {
        const fs::path moved = library.outside() / outsideName;
        fs::rename(folder, moved);
        fs::create_directory_symlink(moved, folder);
        return moved;
    };
    const std::vector<Case> cases{
        {"a file of the same name the person put there",
         [](const fs::path& copy, const ProjectMediaCopyJournal::Entry&) {
             fs::remove(copy);
             RepositoryTestLibrary::writeText(copy, "the person's own picture");
             return copy;
         }},
        {"its folder linked out of the package",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry&) {
             return linkOut(copy.parent_path(), "linked-backgrounds") / copy.filename();
         }},
        {"the media folder linked out of the package",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry&) {
             return linkOut(package() / "Assets", "linked-assets") / "Backgrounds" /
                    copy.filename();
         }},
        {"an entry climbing out of its folder",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry& entry) {
             const fs::path outside = library.outside() / "asset_outside.png";
             fs::copy_file(copy, outside);
             writeEntry("Assets/Backgrounds/../../../outside/asset_outside.png", entry.byteCount,
                        entry.sha256);
             return outside;
         }},
        {"the journal folder linked out of the package",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry&) {
             linkOut(copies, "linked-journal");
             return copy;
         }},
        {"a torn entry",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry& entry) {
             const fs::path file = copies / (support::sha256Hex(entry.relativePath) + ".json");
             fs::resize_file(file, fs::file_size(file) / 2);
             return copy;
         }},
        {"an entry of another package's journal, its path another file here",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry& entry) {
             const fs::path mine = copy.parent_path() / "asset_from_elsewhere.png";
             RepositoryTestLibrary::writeText(mine, "kept by the person");
             writeEntry("Assets/Backgrounds/asset_from_elsewhere.png", entry.byteCount,
                        entry.sha256);
             // The unreferenced copy itself is named again, so it is no candidate of this case.
             fs::remove(copy);
             return mine;
         }},
        // A package copied from elsewhere brings its journal: its entries name files whose bytes
        // match, but this library did not make them here.
        {"an entry copied in with the package, naming a byte-identical file",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry& entry) {
             writeEntry(entry.relativePath, entry.byteCount, entry.sha256, ",\"package\":\"1:2\"");
             return copy;
         }},
        {"an entry without the package it was written in",
         [&](const fs::path& copy, const ProjectMediaCopyJournal::Entry& entry) {
             writeEntry(entry.relativePath, entry.byteCount, entry.sha256);
             return copy;
         }},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path copy = importImage("asset_probe_" + std::to_string(round++));
        const std::string relative = fs::relative(copy, package()).string();
        std::optional<ProjectMediaCopyJournal::Entry> entry;
        for (const auto& listed : ProjectMediaCopyJournal(package()).entries()) {
            if (listed.relativePath == relative) {
                entry = listed;
            }
        }
        ASSERT_TRUE(entry);
        // A later document that names none of the copies.
        const SceneDocument kept =
            RepositoryTestLibrary::document(kReplacedMediaProject, revision());
        library.addPackage(kept);
        const fs::path stays = test.arrange(copy, *entry);
        SupersededProjectMediaRemover(HistoryAssetRetentionStore::shared())
            .removeUnreferencedImportCopies({&kept}, package());
        EXPECT_TRUE(fs::exists(stays));
        // Put back as it was for the next case.
        for (const fs::path& linked :
             {package() / "Assets", package() / "Assets/Backgrounds", copies}) {
            if (fs::is_symlink(linked)) {
                const fs::path target = fs::read_symlink(linked);
                fs::remove(linked);
                fs::rename(target, linked);
            }
        }
    }
}

// The journal belongs to its package folder: moved (the library renamed) it still proves the
// copies ours; copied elsewhere with the folder, it proves nothing there.
TEST_F(FileProjectRepositoryMediaTest, CopyJournalProvesCopiesOnlyInItsOwnPackageFolder) {
    importImage("asset_owned");
    ASSERT_EQ(ProjectMediaCopyJournal(package()).entries().size(), 1u);
    const fs::path moved = library.outside() / "moved-package";
    fs::rename(package(), moved);
    EXPECT_EQ(ProjectMediaCopyJournal(moved).entries().size(), 1u);
    const fs::path copied = library.outside() / "copied-package";
    fs::copy(moved, copied, fs::copy_options::recursive);
    EXPECT_TRUE(ProjectMediaCopyJournal(copied).entries().empty());
    fs::rename(moved, package());
    EXPECT_EQ(ProjectMediaCopyJournal(package()).entries().size(), 1u);
}

// A package whose journal an older library wrote (entries that name no package folder): its
// unreferenced copy stays through opens, imports and commits, which go on as before, and what they
// list from then on is tied.
TEST_F(FileProjectRepositoryMediaTest, UntiedEntriesOfAnOlderLibraryRemoveNothingAndImportsGoOn) {
    const fs::path first = importImage("asset_old_first");
    const auto record = scene::SceneBackgroundAssetProjection::record(
        "asset_old_first", library.documentOnDisk(kReplacedMediaProject));
    ASSERT_TRUE(record);
    const fs::path orphan = package() / "Assets/Backgrounds/asset_old_orphan.png";
    fs::copy_file(first, orphan);
    const fs::path copies = package() / ".transactions/scene-v1/media-copies";
    for (const fs::path& copy : {first, orphan}) {
        const std::string relativePath = fs::relative(copy, package()).string();
        RepositoryTestLibrary::writeText(copies / (support::sha256Hex(relativePath) + ".json"),
                                         "{\"byteCount\":" + std::to_string(record->byteCount) +
                                             ",\"relativePath\":\"" + relativePath +
                                             "\",\"sha256\":\"" + record->sha256 + "\"}");
    }
    ASSERT_TRUE(ProjectMediaCopyJournal(package()).entries().empty());

    repository.openLibraryProject({kReplacedMediaProject, {}}, {});
    const fs::path second = importImage("asset_old_second");
    EXPECT_TRUE(repository
                    .commitSceneMutationIntent(
                        request("mirel.scene.canvas.update", "canvas-old"),
                        [](const SceneDocument& current) {
                            scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                            payload.canvas.extensionFields.set("counter", JSONValue("old"));
                            return std::vector<scene::SceneOperationPayload>{payload};
                        },
                        [](const SceneDocument&, const scene::SceneMutationTransactionResult& r) {
                            return JSONValue::integer(r.revision);
                        },
                        {})
                    .transaction.changed);
    repository.openLibraryProject({kReplacedMediaProject, {}}, {});
    EXPECT_TRUE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(second));
    // The replaced copy goes as before: the document that named it recorded its bytes.
    EXPECT_FALSE(fs::exists(first));
    const auto listed = ProjectMediaCopyJournal(package()).entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().relativePath, fs::relative(second, package()).string());
}

// The tie survives a remount that renumbers the device where the birth time is kept; where it is
// not (some tmpfs, network and overlay mounts), folders of equal inode number on two file systems
// do not compare equal.
TEST_F(FileProjectRepositoryMediaTest, CopyJournalTieTellsFoldersApartWithoutABirthTime) {
    const auto status = [](std::uint64_t inode, std::uint32_t device, bool born) {
        struct statx result {};
        result.stx_mask = STATX_INO | (born ? STATX_BTIME : 0);
        result.stx_ino = inode;
        result.stx_dev_major = device;
        result.stx_btime.tv_sec = born ? 1798800000 : 0;
        return result;
    };
    const auto identity = [&](std::uint64_t inode, std::uint32_t device, bool born) {
        return ProjectMediaCopyJournal::packageIdentity(status(inode, device, born));
    };
    EXPECT_EQ(identity(7, 1, true), identity(7, 2, true));
    EXPECT_NE(identity(7, 1, true), identity(8, 1, true));
    EXPECT_NE(identity(7, 1, false), identity(7, 2, false));
    EXPECT_NE(identity(7, 1, false), identity(7, 1, true));
    EXPECT_EQ(identity(7, 1, false), identity(7, 1, false));
    struct statx noInode = status(7, 1, true);
    noInode.stx_mask &= ~STATX_INO;
    EXPECT_EQ(ProjectMediaCopyJournal::packageIdentity(noInode), std::nullopt);
}

// A sweep that meets an entry whose copy is not in place yet (another writer, its lock file
// replaced under it, between listing the copy and renaming it from its staging file) keeps the
// entry, so that the copy, once it lands and no document names it, is still removed; an entry
// whose copy and staging file are both gone is dropped.
TEST_F(FileProjectRepositoryMediaTest, SweepKeepsTheEntryOfACopyStillToBeRenamedIntoPlace) {
    const fs::path copy = importImage("asset_arriving");
    const std::string relative = fs::relative(copy, package()).string();
    const fs::path staged = package() / ".transactions/scene-v1/media-staging/media-arriving.png";
    const ProjectMediaCopyJournal journal(package());
    ASSERT_EQ(journal.entries().size(), 1u);
    ProjectMediaCopyJournal::Entry entry = journal.entries().front();
    entry.stagingName = staged.filename().string();
    journal.record(entry);
    fs::create_directories(staged.parent_path());
    fs::rename(copy, staged);
    // A later document that names none of the copies.
    const SceneDocument kept = RepositoryTestLibrary::document(kReplacedMediaProject, revision());
    library.addPackage(kept);
    SupersededProjectMediaRemover remover(HistoryAssetRetentionStore::shared());

    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_EQ(journal.entries(), std::vector{entry});
    fs::rename(staged, copy);
    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(journal.entries().empty());

    journal.record(entry);
    remover.removeUnreferencedImportCopies({&kept}, package());
    EXPECT_TRUE(journal.entries().empty());
}

// A writer whose lock file is replaced after its commit; meanwhile another writer, holding the new
// lock, imports a copy and names it in the document. The copy stays: the clean-up runs only under
// a lock that still stands, and judges what it removes against the document, receipts and history
// on disk, not against the documents the committing writer knew. An unreferenced copy of ours is
// left to the next clean-up under the lock.
TEST_F(FileProjectRepositoryMediaTest, CleanUpAfterALostLockKeepsACopyAnotherWriterNamed) {
    FileProjectRepository other(library.root());
    fs::path placed;
    const fs::path orphan = package() / "Assets/Backgrounds/asset_orphan_left.png";
    SceneMutationTransactionProcessor::Options options;
    options.removeSupersededProjectMedia =
        [&](const SceneDocument& previous, const SceneDocument& current, const fs::path& folder) {
            repository.removeSupersededProjectMedia(previous, current, folder);
        };
    options.stepCompleted = [&](SceneMutationTransactionStep step) {
        if (step == SceneMutationTransactionStep::committed && placed.empty()) {
            fs::remove(library.root() / ".locks" / (std::string(kReplacedMediaProject) + ".lock"));
            placed = importImage(other, "asset_other_writer");
            const auto record = scene::SceneBackgroundAssetProjection::record(
                "asset_other_writer", library.documentOnDisk(kReplacedMediaProject));
            ASSERT_TRUE(record);
            fs::copy_file(placed, orphan);
            ProjectMediaCopyJournal(package()).record(
                {fs::relative(orphan, package()).string(), record->byteCount, record->sha256});
        }
    };
    SceneMutationTransactionProcessor processor(repository.layout(), repository.locks(),
                                                repository.documents(), options);
    processor.commitSceneMutationIntent(
        request("mirel.scene.canvas.update", "canvas-1"),
        [](const SceneDocument& current) {
            scene::SceneOperationPayload::SetCanvas payload{current.canvas};
            payload.canvas.extensionFields.set("counter", JSONValue("canvas-1"));
            return std::vector<scene::SceneOperationPayload>{payload};
        },
        [](const SceneDocument&, const scene::SceneMutationTransactionResult& result) {
            return JSONValue::integer(result.revision);
        },
        {});
    ASSERT_FALSE(placed.empty());
    EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(
        "asset_other_writer", library.documentOnDisk(kReplacedMediaProject)));
    EXPECT_TRUE(fs::exists(placed));
    EXPECT_TRUE(fs::exists(orphan));
    repository.openLibraryProject({kReplacedMediaProject, {}}, {});
    EXPECT_TRUE(fs::exists(placed));
    EXPECT_FALSE(fs::exists(orphan));
}

// The documents a caller hands the clean-up may be older than the disk (its lock was replaced
// mid-way and another writer committed): a copy the document on disk names stays.
TEST_F(FileProjectRepositoryMediaTest, CleanUpKeepsACopyTheDocumentOnDiskNames) {
    const SceneDocument before = library.documentOnDisk(kReplacedMediaProject);
    const fs::path copy = importImage("asset_named_on_disk");
    SupersededProjectMediaRemover remover(HistoryAssetRetentionStore::shared());
    remover.sweepUnreferencedImportCopies({&before}, package());
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(ProjectMediaCopyJournal(package()).entries().size(), 1u);
}

TEST_F(FileProjectRepositoryMediaTest, SupersededCopyIsDeletedOnlyWhenItIsARegularFile) {
    const fs::path kept = importAudio("audio-1");
    const SceneDocument current = library.documentOnDisk(kReplacedMediaProject);
    const auto record = scene::SceneAudioAssetProjection::validatedRecords(current).at(0);

    // A stale record whose path is a link to the copy the document uses: the link's target has
    // the recorded size and digest, but it is not the stale copy and must survive.
    auto linked = record;
    linked.relativePath = "Assets/Audio/linked.wav";
    fs::create_symlink(kept, package() / linked.relativePath);
    // A stale record whose path holds a real copy with the recorded bytes: that copy goes.
    auto copied = record;
    copied.relativePath = "Assets/Audio/copied.wav";
    fs::copy_file(kept, package() / copied.relativePath);

    SupersededProjectMediaRemover::removeSupersededCopies({linked, copied}, current, {}, package());
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::is_symlink(package() / linked.relativePath));
    EXPECT_FALSE(fs::exists(package() / copied.relativePath));
}

// A project its user cannot write (permissions an ordinary user cannot override) opens, and every
// change of it says that it is read-only: a history lease, a scene change, an image and an audio
// import. Nothing in the package changes.
TEST_F(FileProjectRepositoryMediaTest, EveryChangeOfAPackageItsUserCannotWriteSaysReadOnly) {
    importAudio("audio-1");
    importImage("asset_first");
    repository.releaseSceneHistoryAssetRetention(retainCurrentDocument());
    const std::string before = media::readBytes(package() / "project.json");

    mirel::testing::setTreeWritable(package(), false);
    const int status = mirel::testing::runUnprivileged(package(), [&] {
        FileProjectRepository unprivileged(library.root());
        const SceneDocument opened =
            unprivileged.openLibraryProject({kReplacedMediaProject, {}}, {}).document;
        struct Change {
            const char* name;
            std::function<void()> attempt;
        };
        const std::vector<Change> changes{
            {"history lease",
             [&] { unprivileged.retainSceneHistoryAssets(kReplacedMediaProject, {opened}, {}); }},
            {"scene change", [&] { removeAudio(unprivileged, "remove-read-only"); }},
            {"image import", [&] { importImage("asset_read_only"); }},
            {"audio import", [&] { importAudio("audio-read-only"); }},
        };
        int refusedAsReadOnly = 0;
        for (const Change& change : changes) {
            try {
                change.attempt();
                std::fprintf(stderr, "%s was not refused\n", change.name);
            } catch (const scene::ProjectOperationFailure& failure) {
                if (failure.message ==
                    "This project is read-only, so Mirel cannot save changes to it.") {
                    ++refusedAsReadOnly;
                } else {
                    std::fprintf(stderr, "%s: %s\n", change.name, failure.message.c_str());
                }
            }
        }
        return refusedAsReadOnly == static_cast<int>(changes.size()) ? 0 : 1;
    });
    mirel::testing::setTreeWritable(package(), true);
    if (status == mirel::testing::kUnprivilegedChildUnavailable) {
        GTEST_SKIP() << "file permissions cannot be made to hold here";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(media::readBytes(package() / "project.json"), before);
}

TEST_F(FileProjectRepositoryMediaTest, EveryMutationLockRemovesOrphanedStagingByDefault) {
    importAudio("audio-1");
    const fs::path staging = package() / ".transactions/scene-v1/media-staging";
    ASSERT_TRUE(fs::is_directory(staging));
    media::writeBytes(staging / "media-orphan.png", "left behind by a stopped import");

    FileProjectRepository plain(library.root());
    removeAudio(plain, "remove-1");
    EXPECT_FALSE(fs::exists(staging / "media-orphan.png"));
}

}  // namespace
}  // namespace mirel::repository

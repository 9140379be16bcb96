#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::AudioTestWorkspace;

// The audio copies of a package, kept or staged.
std::vector<std::filesystem::path> audioCopiesIn(const std::filesystem::path& package) {
    std::vector<std::filesystem::path> copies;
    for (const char* folder : {"Assets/Audio", ".transactions/scene-v1/media-staging"}) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(package / folder, ignored))
            copies.push_back(entry.path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// The person drags the volume while another program mutes the track (another field) or sets
// the volume (the same field).
TEST(AudioOutsideWriteTest, AnOutsideWriteOfTheTrackIsMergedWithThePersonsVolume) {
    std::unique_ptr<AudioTestWorkspace> workspace;
    double volume = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<AudioTestWorkspace>();
            EXPECT_TRUE(workspace->importTrack());
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->audio();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &volume](int step) {
                volume = 0.5 - 0.001 * step;
                model.previewVolume(volume);
                model.commitVolumeInteraction();
            };
            row.adopt =
                testing::adoptFromDisk(*workspace->session, workspace->library, "project_audio");
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, "project_audio", [sameField](SceneDocument document) {
                        auto track = scene::SceneAudioProjection::track(document);
                        if (sameField)
                            track->volume = 0.25;
                        else
                            track->muted = !track->muted;
                        return scene::SceneAudioProjection::applying(track, document);
                    });
            };
            const bool mutedBefore = model.track()->muted;
            row.settled = [&, mutedBefore](bool sameField) {
                const auto onDisk = workspace->trackOnDisk();
                if (!onDisk || workspace->audio().track() != onDisk)
                    return false;
                if (sameField)
                    return onDisk->volume == 0.25;
                return onDisk->volume == volume && onDisk->muted != mutedBefore;
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                if (const auto& failure = workspace->audio().failure())
                    return failure->message;
                return std::nullopt;
            };
            row.editOnDisk = [&] {
                const auto onDisk = workspace->trackOnDisk();
                return onDisk && onDisk->volume == volume;
            };
            row.dragTo = [&model, &volume](int step) {
                if (step == 0)
                    model.beginVolumeInteraction();
                volume = 0.6 + 0.1 * step;
                model.previewVolume(volume);
            };
            row.endDrag = [&model] { model.commitVolumeInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// A volume drag taken back to the volume it began on after the other writer's write of the volume
// and the mute was adopted saves nothing and shows the adopted track.
TEST(AudioOutsideWriteTest, AVolumeDragTakenBackAfterAnAdoptionShowsTheAdoptedTrack) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.audio();
    const std::int64_t stored = workspace.revisionOnDisk();
    const double began = model.track()->volume;
    model.beginVolumeInteraction();
    model.previewVolume(0.7);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->volume = 0.25;
        track->muted = !track->muted;
        return scene::SceneAudioProjection::applying(track, document);
    });
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.revisionOnDisk() > stored && workspace.trackOnDisk() &&
               model.track()->muted == workspace.trackOnDisk()->muted;
    }));
    model.previewVolume(began);
    model.commitVolumeInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.track(), workspace.trackOnDisk());
    EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a drag taken back saves nothing";
}

// A file the person imports while another program's mute of the track is on disk but not
// adopted: the import waits and is committed onto the adopted project, keeping the mute.
TEST(AudioOutsideWriteTest, AnImportOvertakenByAnOutsideWriteIsCommittedOnceItIsAdopted) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    ASSERT_TRUE(workspace.settle());
    // The test adopts the write itself.
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.audio();
    const auto before = workspace.trackOnDisk();
    ASSERT_TRUE(before);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->muted = !track->muted;
        return scene::SceneAudioProjection::applying(track, document);
    });
    model.importAudio(workspace.writeWAV("second.wav"));
    ASSERT_TRUE(testing::waitUntil([&] { return model.isImportWaitingForOutsideWrite(); }));
    EXPECT_TRUE(model.isImporting());
    EXPECT_FALSE(model.failure());

    // As the synchronisation adopts: the store takes the document, the editors follow.
    testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
    model.reloadAfterOutsideWrite();
    ASSERT_TRUE(workspace.settle());
    const auto onDisk = workspace.trackOnDisk();
    ASSERT_TRUE(onDisk);
    EXPECT_NE(onDisk->assetID, before->assetID);
    EXPECT_NE(onDisk->muted, before->muted);
    EXPECT_EQ(model.track(), onDisk);
    EXPECT_FALSE(model.failure()) << model.failure()->message;
}

// Another program's write of the mix adopted between the person's click and the import's turn
// stays: the import writes only what the person changed (the mute), the rest as it then stands.
TEST(AudioOutsideWriteTest, AnImportKeepsTheMixAnotherWriterSetBeforeItsTurn) {
    struct Case {
        const char* name;
        bool personMutes;
        bool outsideMutes;
    };
    for (const Case c : {Case{"the other writer's volume", false, false},
                         Case{"the other writer's mute", false, true},
                         Case{"the person's mute beside the other writer's volume", true, false}}) {
        SCOPED_TRACE(c.name);
        AudioTestWorkspace workspace;
        ASSERT_TRUE(workspace.importTrack());
        ASSERT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.audio();
        const auto before = workspace.trackOnDisk();
        ASSERT_TRUE(before);
        ASSERT_NE(before->volume, 0.25);
        if (c.personMutes)
            model.setMuted(!before->muted);
        model.importAudio(workspace.writeWAV("second.wav"));
        // Before the import's turn: written and adopted.
        testing::writeDocumentOutside(
            workspace.library, "project_audio", [&c](SceneDocument document) {
                auto track = scene::SceneAudioProjection::track(document);
                if (c.outsideMutes)
                    track->muted = !track->muted;
                else
                    track->volume = 0.25;
                return scene::SceneAudioProjection::applying(track, document);
            });
        testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
        model.reloadAfterOutsideWrite();
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.failure()) << model.failure()->message;
        const auto onDisk = workspace.trackOnDisk();
        ASSERT_TRUE(onDisk);
        EXPECT_NE(onDisk->assetID, before->assetID);
        EXPECT_EQ(onDisk->volume, c.outsideMutes ? before->volume : 0.25);
        EXPECT_EQ(onDisk->muted, c.outsideMutes || c.personMutes ? !before->muted : before->muted);
        EXPECT_EQ(model.track(), onDisk);
    }
}

// The person mutes, another program's volume is adopted into the store while the mute's save is
// still to run (the editor still shows the volume it had), and the person imports: the volume
// shown is not the person's change, so the other program's volume stays beside the mute.
TEST(AudioOutsideWriteTest, AnImportClickedBeforeTheEditorShowsAnAdoptedWriteKeepsIt) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.audio();
    const auto before = workspace.trackOnDisk();
    ASSERT_TRUE(before);
    ASSERT_NE(before->volume, 0.25);
    model.setMuted(!before->muted);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->volume = 0.25;
        return scene::SceneAudioProjection::applying(track, document);
    });
    const std::int64_t stored = workspace.session->documentStore().document().revision;
    testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
    workspace.session->editors().reloadAll(stored, /*afterOutsideWrite=*/true);
    ASSERT_EQ(model.track()->volume, before->volume) << "the editor waits for its save";
    model.importAudio(workspace.writeWAV("second.wav"));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    const auto onDisk = workspace.trackOnDisk();
    ASSERT_TRUE(onDisk);
    EXPECT_NE(onDisk->assetID, before->assetID);
    EXPECT_EQ(onDisk->volume, 0.25);
    EXPECT_NE(onDisk->muted, before->muted);
    EXPECT_EQ(model.track(), onDisk);
}

// The person imports a file, or installs a track, while another program's write is on disk but
// not adopted. A write that leaves the track alone is built on inside the import's transaction:
// both stand, nothing is told and no adoption is waited for. A write of the track's mix waits for
// its adoption and keeps that mix; one that removes the track or chooses other music changed the
// person's choice too: told once adopted, the project keeps the other writer's track.
TEST(AudioOutsideWriteTest, AnImportOverAnUnadoptedOutsideWriteIsRefusedOnlyWhereItConflicts) {
    enum class Outside { anotherSection, mute, removal, otherMusic };
    struct Case {
        const char* name;
        Outside outside;
    };
    for (const Case c :
         {Case{"the timeline's duration", Outside::anotherSection},
          Case{"the track's mute", Outside::mute}, Case{"the track removed", Outside::removal},
          Case{"other music chosen", Outside::otherMusic}}) {
        SCOPED_TRACE(c.name);
        AudioTestWorkspace workspace;
        ASSERT_TRUE(workspace.importTrack());
        auto& model = workspace.audio();
        // The music the other writer chooses again: the first track, replaced by a second.
        const std::string firstAsset = model.track()->assetID;
        const SceneDocument first = workspace.library.documentOnDisk("project_audio");
        const auto firstRecord =
            std::find_if(first.assets.begin(), first.assets.end(), [&](const auto& entry) {
                const scene::JSONValue* id = entry.object() ? entry.object()->find("id") : nullptr;
                return id && id->string() && *id->string() == firstAsset;
            });
        ASSERT_NE(firstRecord, first.assets.end());
        model.importAudio(workspace.writeWAV("second.wav"));
        ASSERT_TRUE(workspace.settle());
        ASSERT_FALSE(model.failure()) << model.failure()->message;
        const SceneDocument before = workspace.library.documentOnDisk("project_audio");
        const auto replaced = scene::SceneAudioProjection::track(before);
        ASSERT_TRUE(replaced);
        ASSERT_NE(replaced->assetID, firstAsset);
        const std::filesystem::path package = workspace.library.packagePath("project_audio");
        const auto copiesBefore = audioCopiesIn(package);

        // Nothing adopts the write unless the test does.
        workspace.session->stopExternalSynchronization();
        testing::writeDocumentOutside(
            workspace.library, "project_audio", [&](SceneDocument document) {
                auto track = scene::SceneAudioProjection::track(document);
                switch (c.outside) {
                    case Outside::anotherSection:
                        document.canvas.duration = 9;
                        return document;
                    case Outside::mute:
                        track->muted = !track->muted;
                        break;
                    case Outside::removal:
                        track.reset();
                        break;
                    case Outside::otherMusic:
                        // The first track again, its record put back beside the second's.
                        document.assets.push_back(*firstRecord);
                        track->assetID = firstAsset;
                        break;
                }
                return scene::SceneAudioProjection::applying(track, document);
            });
        const SceneDocument written = workspace.library.documentOnDisk("project_audio");
        int adoptionsAskedFor = 0;
        const QObject counting;
        QObject::connect(&workspace.session->mutationQueue(),
                         &WorkspaceMutationIntentQueue::outsideWriteAdoptionRequested, &counting,
                         [&adoptionsAskedFor] { ++adoptionsAskedFor; });
        model.importAudio(workspace.writeWAV("third.wav"));

        if (c.outside == Outside::anotherSection) {
            ASSERT_TRUE(workspace.settle());
            EXPECT_FALSE(model.isImportWaitingForOutsideWrite());
            EXPECT_EQ(adoptionsAskedFor, 0);
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            const SceneDocument onDisk = workspace.library.documentOnDisk("project_audio");
            EXPECT_EQ(onDisk.revision, before.revision + 2);
            EXPECT_EQ(onDisk.canvas.duration, 9);
            const auto imported = scene::SceneAudioProjection::track(onDisk);
            ASSERT_TRUE(imported);
            EXPECT_NE(imported->assetID, replaced->assetID);
            EXPECT_EQ(imported->volume, replaced->volume);
            EXPECT_EQ(imported->muted, replaced->muted);
            // The store holds the write met, then the import on it; the editor shows it.
            EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
            EXPECT_EQ(model.track(), imported);
            const auto record = scene::SceneAudioAssetProjection::record(imported->assetID, onDisk);
            ASSERT_TRUE(record);
            EXPECT_TRUE(std::filesystem::exists(package / record->relativePath));
            continue;
        }
        // Refused inside its transaction: it waits for the write's adoption, asked for at once.
        ASSERT_TRUE(testing::waitUntil([&] { return model.isImportWaitingForOutsideWrite(); }))
            << (model.failure() ? model.failure()->message : "no failure");
        EXPECT_EQ(adoptionsAskedFor, 1);
        testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
        workspace.session->editors().reloadAll(before.revision, /*afterOutsideWrite=*/true);
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.isImportWaitingForOutsideWrite());
        const SceneDocument onDisk = workspace.library.documentOnDisk("project_audio");
        EXPECT_EQ(workspace.session->documentStore().document(), onDisk);
        const auto track = scene::SceneAudioProjection::track(onDisk);
        EXPECT_EQ(model.track(), track);
        if (c.outside == Outside::mute) {
            // Committed onto the adopted project with the other writer's mute.
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            ASSERT_TRUE(track);
            EXPECT_NE(track->assetID, replaced->assetID);
            EXPECT_NE(track->muted, replaced->muted);
            continue;
        }
        ASSERT_TRUE(model.failure());
        EXPECT_EQ(model.failure()->message,
                  changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        // The project holds the other writer's write as it wrote it, nothing of the import.
        EXPECT_EQ(onDisk, written);
        EXPECT_EQ(audioCopiesIn(package), copiesBefore);
    }
}

// A file imported over another program's write of the timeline, the synchronisation running: the
// import lands on that write, the history holds it once, and undoing the import puts back the
// track it replaced while the other program's change stays.
TEST(AudioOutsideWriteTest, ALandedImportKeepsTheOtherWriteInTheHistoryAndItsUndoKeepsIt) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    auto& model = workspace.audio();
    const auto replaced = workspace.trackOnDisk();
    ASSERT_TRUE(replaced);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        document.canvas.duration = 9;
        return document;
    });
    const std::int64_t outsideRevision = workspace.revisionOnDisk();
    model.importAudio(workspace.writeWAV("second.wav"));
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto onDisk = workspace.trackOnDisk();
        return onDisk && onDisk->assetID != replaced->assetID && !model.isImporting();
    }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    const SceneDocument imported = workspace.library.documentOnDisk("project_audio");
    EXPECT_EQ(imported.canvas.duration, 9);

    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(testing::waitUntil([&] {
        return history.state() && !history.state()->entries.empty() &&
               history.state()->entries.back().revision == imported.revision;
    }));
    const std::string outsideEntry = "history_external_revision_" + std::to_string(outsideRevision);
    EXPECT_EQ(std::count_if(history.state()->entries.begin(), history.state()->entries.end(),
                            [&](const auto& entry) { return entry.id == outsideEntry; }),
              1);

    ASSERT_TRUE(history.canUndo());
    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto stored =
            scene::SceneAudioProjection::track(workspace.session->documentStore().document());
        return stored && stored->assetID == replaced->assetID && model.track() == stored;
    }));
    ASSERT_TRUE(workspace.settle());
    const SceneDocument undone = workspace.library.documentOnDisk("project_audio");
    EXPECT_EQ(undone.canvas.duration, 9);
    EXPECT_EQ(scene::SceneAudioProjection::track(undone), replaced);
    EXPECT_EQ(workspace.session->documentStore().document(), undone);
    EXPECT_EQ(undone.revision, imported.revision + 1);

    // Redone: the imported track again, the other program's change still there.
    ASSERT_TRUE(history.canRedo());
    history.redo();
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto stored =
            scene::SceneAudioProjection::track(workspace.session->documentStore().document());
        return stored && stored == scene::SceneAudioProjection::track(imported) &&
               model.track() == stored;
    }));
    ASSERT_TRUE(workspace.settle());
    const SceneDocument redone = workspace.library.documentOnDisk("project_audio");
    EXPECT_EQ(redone.canvas.duration, 9);
    EXPECT_EQ(scene::SceneAudioProjection::track(redone),
              scene::SceneAudioProjection::track(imported));
    EXPECT_EQ(redone.revision, undone.revision + 1);
}

// An import waiting for the adoption of one write of the mix while the other program writes the
// mix again: it waits once more and lands on the second write, keeping both.
TEST(AudioOutsideWriteTest, AnImportWaitingAcrossTwoOutsideWritesKeepsBoth) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.audio();
    const auto before = workspace.trackOnDisk();
    ASSERT_TRUE(before);
    ASSERT_NE(before->volume, 0.25);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->muted = !track->muted;
        return scene::SceneAudioProjection::applying(track, document);
    });
    const SceneDocument first = workspace.library.documentOnDisk("project_audio");
    model.importAudio(workspace.writeWAV("second.wav"));
    ASSERT_TRUE(testing::waitUntil([&] { return model.isImportWaitingForOutsideWrite(); }));
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->volume = 0.25;
        return scene::SceneAudioProjection::applying(track, document);
    });
    // The first write adopted while the second is already on disk.
    const std::int64_t stored = workspace.session->documentStore().document().revision;
    workspace.session->documentStore().synchronizeCanonical(first);
    workspace.session->editors().reloadAll(stored, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(testing::waitUntil([&] {
        return model.isImportWaitingForOutsideWrite() &&
               workspace.session->documentStore().document().revision == first.revision;
    }));
    testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
    workspace.session->editors().reloadAll(first.revision, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    const auto onDisk = workspace.trackOnDisk();
    ASSERT_TRUE(onDisk);
    EXPECT_NE(onDisk->assetID, before->assetID);
    EXPECT_NE(onDisk->muted, before->muted);
    EXPECT_EQ(onDisk->volume, 0.25);
    EXPECT_EQ(model.track(), onDisk);
}

// An import waiting for an outside write's adoption, then cancelled by a reload of the editor (as
// an undo does): nothing of it is written or kept, also once the write is adopted.
TEST(AudioOutsideWriteTest, AWaitingImportCancelledWritesAndKeepsNothing) {
    AudioTestWorkspace workspace;
    ASSERT_TRUE(workspace.importTrack());
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.audio();
    const std::filesystem::path package = workspace.library.packagePath("project_audio");
    const auto copiesBefore = audioCopiesIn(package);
    testing::writeDocumentOutside(workspace.library, "project_audio", [](SceneDocument document) {
        auto track = scene::SceneAudioProjection::track(document);
        track->muted = !track->muted;
        return scene::SceneAudioProjection::applying(track, document);
    });
    const SceneDocument written = workspace.library.documentOnDisk("project_audio");
    model.importAudio(workspace.writeWAV("second.wav"));
    ASSERT_TRUE(testing::waitUntil([&] { return model.isImportWaitingForOutsideWrite(); }));
    const std::int64_t stored = workspace.session->documentStore().document().revision;
    workspace.session->editors().reloadAll(stored);
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isImporting(); }));
    EXPECT_FALSE(model.isImportWaitingForOutsideWrite());
    EXPECT_FALSE(model.failure()) << model.failure()->message;
    testing::adoptFromDisk(*workspace.session, workspace.library, "project_audio")();
    workspace.session->editors().reloadAll(stored, /*afterOutsideWrite=*/true);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.library.documentOnDisk("project_audio"), written);
    EXPECT_EQ(audioCopiesIn(package), copiesBefore);
    EXPECT_EQ(model.track(), scene::SceneAudioProjection::track(written));
}

}  // namespace
}  // namespace mirel::workspace

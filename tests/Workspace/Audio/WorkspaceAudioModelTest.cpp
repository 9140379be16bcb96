/*
 * Drives the audio model through import, volume, mute, removal and undo, and after each edit
 * compares three views: the model's track, the track in the stored document and the document's
 * revision. The revision count shows how many saves an edit cost. Edits change the model at once
 * and reach the disk later, so the tests settle before they read the disk. The last two tests
 * cover failures: files that cannot be imported, and the fixed failure descriptors.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

#include <gtest/gtest.h>

#include <set>

#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using testing::AudioTestWorkspace;
using workspace::testing::waitUntil;

constexpr const char* kUnsupported = "The selected audio file is unsupported or too large.";

TEST(WorkspaceAudioModelTest, AnImportedWAVBecomesTheTrackAndUndoes) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.track().has_value());
    // Taken after settling, so that the import alone accounts for the one revision checked below.
    const std::int64_t revision = workspace.revisionOnDisk();

    ASSERT_TRUE(workspace.importTrack());
    const auto stored = workspace.trackOnDisk();
    ASSERT_TRUE(stored.has_value());
    // The model's track and the stored one must agree in full; the lines below then pin the
    // defaults of a new track, volume 1 and not muted.
    EXPECT_EQ(*stored, *model.track());
    EXPECT_EQ(stored->volume, 1);
    EXPECT_FALSE(stored->muted);
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);
    ASSERT_TRUE(model.activeRecord().has_value());
    EXPECT_TRUE(
        model.resolvedProjectAudioURL(model.projectURL(), model.activeRecord()->relativePath)
            .has_value());

    workspace.session->historyModel().undo();
    // The undo reaches the model later. settle() does not watch the history and could return
    // before the track is gone, so the track is awaited first.
    ASSERT_TRUE(waitUntil([&] { return !model.track().has_value(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.trackOnDisk().has_value());
    EXPECT_FALSE(model.activeRecord().has_value());
}

TEST(WorkspaceAudioModelTest, AVolumeDragPreviewsAtOnceSavesOnceAndUndoes) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    ASSERT_TRUE(workspace.importTrack());
    const std::int64_t revision = workspace.revisionOnDisk();

    model.beginVolumeInteraction();
    // The sequence includes 1.7, which is out of range, to show that such a value in mid-drag does
    // not disturb the values after it. Only the last one, 0.4, is shown and later saved.
    for (double volume : {0.9, 0.7, 0.5, 1.7, 0.4})
        model.previewVolume(volume);
    EXPECT_EQ(model.track()->volume, 0.4);
    EXPECT_TRUE(model.hasInteractionBaseline());
    EXPECT_FALSE(model.isSaving());  // previews alone do not save
    // The disk still holds the imported volume of 1 while the model already shows 0.4.
    EXPECT_EQ(workspace.trackOnDisk()->volume, 1);
    model.commitVolumeInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 0.4);
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);

    // A drag that ends where it began saves nothing.
    model.beginVolumeInteraction();
    // The volume leaves the saved 0.4 and returns to it, so the commit finds no difference from
    // where the drag began and the revision stays at one above the start.
    model.previewVolume(0.8);
    model.previewVolume(0.4);
    model.commitVolumeInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);

    // Volumes outside 0…1 are clamped.
    model.previewVolume(-3);
    EXPECT_EQ(model.track()->volume, 0);
    // No beginVolumeInteraction() came before these previews. The commit still compares with the
    // volume before the first of them, so going back to 0.4 adds no revision.
    model.previewVolume(0.4);
    model.commitVolumeInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);

    ASSERT_TRUE(workspace.session->historyModel().canUndo());
    // One undo goes from 0.4 straight to 1. The previewed steps in between and the two drags
    // without a net change must not have left history entries, or this undo would stop short.
    workspace.session->historyModel().undo();
    ASSERT_TRUE(waitUntil([&] { return model.track() && model.track()->volume == 1; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 1);
}

TEST(WorkspaceAudioModelTest, MuteAndResetEndInTheDocument) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    ASSERT_TRUE(workspace.importTrack());

    model.setMuted(true);
    EXPECT_TRUE(model.track()->muted);
    ASSERT_TRUE(workspace.settle());
    EXPECT_TRUE(workspace.trackOnDisk()->muted);
    const std::int64_t muted = workspace.revisionOnDisk();
    model.setMuted(true);  // unchanged: nothing to save
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), muted);

    model.previewVolume(0.25);
    model.commitVolumeInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 0.25);
    EXPECT_TRUE(workspace.trackOnDisk()->muted);  // the drag keeps the mute flag

    // The reset touches the volume alone: it goes from 0.25 back to 1, while the mute flag set
    // earlier stays on.
    model.resetVolume();
    EXPECT_EQ(model.track()->volume, 1);
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.trackOnDisk()->volume, 1);
    EXPECT_TRUE(workspace.trackOnDisk()->muted);

    model.setMuted(false);
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(workspace.trackOnDisk()->muted);
    EXPECT_EQ(*model.track(), *workspace.trackOnDisk());
    EXPECT_FALSE(model.failure().has_value());
}

TEST(WorkspaceAudioModelTest, RemovingTheTrackEmptiesTheDocumentAndUndoes) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    ASSERT_TRUE(workspace.importTrack());
    model.setMuted(true);
    ASSERT_TRUE(workspace.settle());
    // A copy of the muted track, so that the undo below has to bring back the mix settings as well
    // as the file.
    const auto before = *workspace.trackOnDisk();

    model.removeAudio();
    // Checked before any waiting: the removal is flagged as soon as the call returns, while the
    // work itself is still to finish.
    EXPECT_TRUE(model.isRemoving());
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.track().has_value());
    EXPECT_FALSE(model.activeRecord().has_value());
    // The preview has to let go of its source too, or it would still point at the removed track.
    EXPECT_FALSE(model.preview().sourceURL().has_value());
    EXPECT_FALSE(workspace.trackOnDisk().has_value());

    // Without a track the mix controls do nothing.
    model.setMuted(false);
    model.previewVolume(0.5);
    model.commitVolumeInteraction();
    // The calls above must also cope with an empty track. Had one of them started a save, the undo
    // below might meet that edit instead of the removal.
    EXPECT_FALSE(model.isSaving());

    workspace.session->historyModel().undo();
    ASSERT_TRUE(waitUntil([&] { return model.track().has_value(); }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(*workspace.trackOnDisk(), before);
    EXPECT_TRUE(model.activeRecord().has_value());
}

TEST(WorkspaceAudioModelTest, BadFilesFailWithTheMessageAndLeaveTheProjectUnchanged) {
    AudioTestWorkspace workspace;
    auto& model = workspace.audio();
    ASSERT_TRUE(workspace.importTrack());
    const auto track = *model.track();

    struct Case {
        const char* name;
        fs::path file;
        bool unsupported;  // whether the failure is the unsupported-file message
    };
    // The files fail at different points. The noise has an audio name but no audio structure, and
    // the click is a well-formed WAV of only 4 samples (0.0005 s at 8000 per second). The missing
    // file has a message of its own, so it is only required not to be empty.
    const Case cases[] = {
        {"noise with an audio name", workspace.writeFile("noise.wav", std::string(4096, '\x5a')),
         true},
        {"too short to hear", workspace.writeWAV("click.wav", 0.0005), true},
        {"no audio type", workspace.writeFile("notes.txt", "not audio"), true},
        {"missing", workspace.scratch.path() / "missing.wav", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Read anew for each case and compared as text, so that even a save which changes nothing
        // but the revision would be noticed.
        const std::string json = workspace.projectJSONOnDisk();
        model.importAudio(item.file);
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(model.failure().has_value());
        if (item.unsupported)
            EXPECT_EQ(model.failure()->message, kUnsupported);
        else
            EXPECT_FALSE(model.failure()->message.empty());
        EXPECT_EQ(workspace.projectJSONOnDisk(), json);
        EXPECT_EQ(*model.track(), track);  // the shown track stays
        // Clearing matters for the next round, which could otherwise pass on the failure left by
        // this one.
        model.clearFailure();
        EXPECT_FALSE(model.failure().has_value());
    }
}

// Each failure the model shows carries its own code, retry flag and recovery text (a missing
// string would show its key).
TEST(WorkspaceAudioModelTest, FailureDescriptorsCarryTheirCodesAndRecoveryTexts) {
    using Code = scene::ProjectOperationFailure::Code;
    struct Case {
        const char* name;
        scene::ProjectOperationFailure failure;
        Code code;
        bool retryable;
    };
    const Case cases[] = {
        {"update", WorkspaceAudioModel::updateFailure(), Code::internalError, true},
        {"removal", WorkspaceAudioModel::removalFailure(), Code::internalError, true},
        {"installation", WorkspaceAudioModel::installationFailure(), Code::internalError, true},
        {"catalog", WorkspaceAudioModel::catalogFailure(), Code::resourceIntegrityFailed, false},
        {"user library", WorkspaceAudioModel::userLibraryFailure(), Code::resourceIntegrityFailed,
         true},
    };
    // Gathers the recovery texts. A set drops duplicates, so its size equals the number of cases
    // only if no two failures share a text.
    std::set<std::string> recoveries;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.failure.code, item.code);
        EXPECT_EQ(item.failure.retryable, item.retryable);
        // Every descriptor promises that the project was left as it was and names no revision.
        EXPECT_TRUE(item.failure.projectUnchanged);
        EXPECT_FALSE(item.failure.currentRevision.has_value());
        ASSERT_TRUE(item.failure.suggestedAction.has_value());
        EXPECT_FALSE(item.failure.suggestedAction->starts_with("workspace."));
        EXPECT_FALSE(item.failure.message.starts_with("workspace."));
        recoveries.insert(*item.failure.suggestedAction);
    }
    EXPECT_EQ(recoveries.size(), std::size(cases));
}

}  // namespace
}  // namespace mirel::workspace

#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::AudioTestWorkspace;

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

}  // namespace
}  // namespace mirel::workspace

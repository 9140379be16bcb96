#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"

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
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Runs the audio track's volume edits through the shared interaction table while a second writer
 * changes the same project on disk. The setup callback builds a workspace with an imported track
 * and returns a row of callbacks, with which the table can show a step, commit it, write from
 * outside and check whose value a document holds. Two interactions are listed, a typed volume and
 * a slider drag, and they share the checks and the outside writer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::AudioTestWorkspace;

// The person's volumes rise from 0.3 and the other writer's fall from 0.9: step 4 gives 0.32 and
// count 4 gives 0.896. They would meet only where 5 * step + count reaches 600, so below that a
// volume shows who wrote it.
double personsVolume(int step) {
    return 0.3 + 0.005 * step;
}
double theirVolume(int count) {
    return 0.9 - 0.001 * count;
}
// The other writer mutes and unmutes: its count-th write mutes for an even count.
bool theirMute(int count) {
    return count % 2 == 0;
}

// The track's volume, typed and committed or dragged on its slider, while another program writes
// the volume too (the same field) or mutes the track. The track has no canvas drag.
TEST(AudioInteractionStreamTest, TheVolumeTypedOrDraggedKeepsBothWritersValues) {
    std::unique_ptr<AudioTestWorkspace> workspace;
    bool dragging = false;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<AudioTestWorkspace>();
            EXPECT_TRUE(workspace->importTrack());
            EXPECT_TRUE(workspace->settle());
            // A drag left open by an earlier run must not keep the new model from getting its
            // begin call.
            dragging = false;
            // The row's callbacks use this model after the setup has returned, so they may run
            // only until the workspace is reset.
            WorkspaceAudioModel& model = workspace->audio();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] { return workspace->library.documentOnDisk("project_audio"); };
            row.showsTheProject = [&] {
                // Compares the whole track, so a stale mute is noticed as well as a stale volume.
                return workspace->audio().track() == workspace->trackOnDisk();
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                if (const auto& failure = workspace->audio().failure())
                    return failure->message;
                return std::nullopt;
            };
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                const auto track = scene::SceneAudioProjection::track(document);
                // Exact comparison works because both sides come from the same expression,
                // provided that saving and loading keep the double unchanged.
                return track && track->volume == personsVolume(step);
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return testing::writeDocumentOutside(
                    workspace->library, "project_audio", [=](SceneDocument document) {
                        // Changes one field of the track in the document it is handed and leaves
                        // the rest, so a mute written here keeps the volume found there.
                        auto track = scene::SceneAudioProjection::track(document);
                        if (sameField)
                            track->volume = theirVolume(count);
                        else
                            track->muted = theirMute(count);
                        return scene::SceneAudioProjection::applying(track, document);
                    });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto track = scene::SceneAudioProjection::track(document);
                return track && (sameField ? track->volume == theirVolume(count)
                                           : track->muted == theirMute(count));
            };
            // Typing previews without a begin call, and the commit alone closes the interaction.
            row.interactions.push_back({
                .name = "a volume typed and committed",
                .typed = true,
                .show = [&model](int step) { model.previewVolume(personsVolume(step)); },
                .commit = [&model] { model.commitVolumeInteraction(); },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            row.interactions.push_back({
                .name = "a volume slider drag",
                .typed = false,
                .show =
                    [&model, &dragging](int step) {
                        // Only the first step of a drag begins the interaction; later steps just
                        // preview. The commit clears the flag, so the next drag begins anew.
                        if (!dragging)
                            model.beginVolumeInteraction();
                        dragging = true;
                        model.previewVolume(personsVolume(step));
                    },
                .commit =
                    [&model, &dragging] {
                        dragging = false;
                        model.commitVolumeInteraction();
                    },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

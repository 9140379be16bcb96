#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

constexpr const char* kProject = "project_background";

std::optional<std::string> messageOf(const std::optional<scene::ProjectOperationFailure>& failure) {
    if (!failure)
        return std::nullopt;
    return failure->message;
}

// The person picks a colour while another program changes the gradient's noise (another field)
// or the colour (the same field).
TEST(BackgroundOutsideWriteTest, AnOutsideWriteOfTheBackgroundIsMergedWithThePersonsColour) {
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    double picked = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->background();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &picked](int step) {
                picked = 0.1 + 0.001 * step;
                model.previewColor({picked, picked, picked, 1});
                model.commitInteraction();
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProject);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProject, [sameField](SceneDocument document) {
                        auto background = scene::SceneBackgroundProjection::settings(document);
                        if (sameField)
                            background.color = {0.9, 0.8, 0.7, 1};
                        else
                            background.linear.noiseEnabled = !background.linear.noiseEnabled;
                        return scene::SceneBackgroundProjection::applying(background, document);
                    });
            };
            const bool noiseBefore = model.settings().linear.noiseEnabled;
            row.settled = [&, noiseBefore](bool sameField) {
                const auto onDisk = workspace->backgroundOnDisk();
                if (!(workspace->background().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.color == scene::SceneBackgroundColor{0.9, 0.8, 0.7, 1};
                return onDisk.color == scene::SceneBackgroundColor{picked, picked, picked, 1} &&
                       onDisk.linear.noiseEnabled != noiseBefore;
            };
            row.failureMessage = [&] { return messageOf(workspace->background().failure()); };
            row.editOnDisk = [&] {
                return workspace->backgroundOnDisk().color ==
                       scene::SceneBackgroundColor{picked, picked, picked, 1};
            };
            row.dragTo = [&model, &picked](int step) {
                if (step == 0)
                    model.beginInteraction();
                picked = 0.3 + 0.1 * step;
                model.previewColor({picked, picked, picked, 1});
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// An image the person imports while another program's write of the background (its gradient
// noise) is on disk but not adopted: the import waits, still shown as importing, and is committed
// onto the adopted project, beside the noise. A write that is never adopted lets it be refused in
// words that name who wrote the revision it met.
TEST(BackgroundOutsideWriteTest, AnImportOvertakenByAnOutsideWriteIsCommittedOnceItIsAdopted) {
    for (const bool adopted : {true, false}) {
        SCOPED_TRACE(adopted ? "adopted" : "never adopted");
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        // The test adopts the write itself, or never.
        workspace.session->stopExternalSynchronization();
        auto& model = workspace.background();
        const bool noiseBefore = model.settings().linear.noiseEnabled;
        testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
            auto background = scene::SceneBackgroundProjection::settings(document);
            background.linear.noiseEnabled = !background.linear.noiseEnabled;
            return scene::SceneBackgroundProjection::applying(background, document);
        });
        model.importMedia(workspace.writeImage("overtaken.png"),
                          scene::SceneBackgroundMediaKind::image,
                          scene::SceneBackgroundMediaOrigin::importedFile, false);
        ASSERT_TRUE(testing::waitUntil([&] { return model.isImportWaitingForOutsideWrite(); }));
        EXPECT_TRUE(model.isImporting());
        EXPECT_TRUE(model.transientMediaSettings());
        EXPECT_FALSE(model.failure());
        if (adopted) {
            // As the synchronisation adopts: the store takes the document, the editors follow.
            testing::adoptFromDisk(*workspace.session, workspace.library, kProject)();
            model.reloadAfterOutsideWrite();
            ASSERT_TRUE(workspace.settle());
            const auto onDisk = workspace.backgroundOnDisk();
            EXPECT_TRUE(onDisk.image);
            EXPECT_NE(onDisk.linear.noiseEnabled, noiseBefore);
            EXPECT_EQ(model.settings(), onDisk);
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        } else {
            // The writer is read off the window thread: the words follow the import's end.
            ASSERT_TRUE(testing::waitUntil(
                [&] { return !model.isImporting() && model.failure().has_value(); }));
            EXPECT_EQ(model.failure()->message, changedByMessage(WorkspaceOutsideWriter::unknown));
            EXPECT_FALSE(workspace.backgroundOnDisk().image);
        }
        EXPECT_FALSE(model.isImportWaitingForOutsideWrite());
    }
}

// The person drags the reflection intensity while another program switches simple lighting
// (another field) or sets the intensity (the same field).
TEST(BackgroundOutsideWriteTest, AnOutsideWriteOfTheEnvironmentIsMergedWithThePersonsIntensity) {
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    double intensity = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->environment();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &intensity](int step) {
                intensity = 100 + step;
                model.setReflectionProbeIntensity(intensity);
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProject);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProject, [sameField](SceneDocument document) {
                        auto environment = scene::SceneEnvironmentProjection::settings(document);
                        if (sameField)
                            environment.reflectionProbeIntensity = 333;
                        else
                            environment.simpleLightingEnabled = !environment.simpleLightingEnabled;
                        return scene::SceneEnvironmentProjection::applying(environment, document);
                    });
            };
            const bool lightingBefore = model.settings().simpleLightingEnabled;
            row.settled = [&, lightingBefore](bool sameField) {
                const auto onDisk = workspace->environmentOnDisk();
                if (!(workspace->environment().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.reflectionProbeIntensity == 333;
                return onDisk.reflectionProbeIntensity == intensity &&
                       onDisk.simpleLightingEnabled != lightingBefore;
            };
            row.failureMessage = [&] { return messageOf(workspace->environment().failure()); };
            row.dragTo = [&model, &intensity](int step) {
                if (step == 0)
                    model.beginInteraction();
                intensity = 150 + 10 * step;
                auto shown = model.settings();
                shown.reflectionProbeIntensity = intensity;
                model.preview(shown);
            };
            row.endDrag = [&model] { model.commitInteraction(); };
            return row;
        },
        [&] { workspace.reset(); });
}

// Another program writes the background's colour over and over while the person switches the
// gradient's noise, and the workspace adopts none of its writes (as when every adoption takes
// longer than the writer's pause): each switch is built inside its own transaction on the
// background as the writer left it, so it lands while the writer still writes, and the colour the
// writer had written stands in the very revision the person's save committed. A colour the person
// picks after the writer changed it too keeps the writer's, and the person is told.
TEST(BackgroundOutsideWriteTest, SavesLandWhileAnOutsideWriterKeepsWritingUnadopted) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    workspace.session->stopExternalSynchronization();
    auto& model = workspace.background();
    const scene::SceneBackgroundColor opened = model.settings().color;
    const auto streamed = [](int count) {
        return scene::SceneBackgroundColor{0.001 * (count % 500), 0.25, 0.5, 1};
    };
    {
        testing::OutsideWriteStream stream(std::chrono::milliseconds(20), [&](int count) {
            testing::writeDocumentOutside(workspace.library, kProject, [&](SceneDocument document) {
                auto background = scene::SceneBackgroundProjection::settings(document);
                background.color = streamed(count);
                return scene::SceneBackgroundProjection::applying(background, document);
            });
            return true;
        });
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(::testing::Message() << "switch " << step);
            const std::size_t writes = stream.taken().size();
            ASSERT_TRUE(testing::waitUntil([&] { return stream.taken().size() > writes; }));
            const std::int64_t storeBefore = workspace.session->documentStore().revision();
            auto shown = model.settings();
            shown.linear.noiseEnabled = step % 2 == 0;
            model.previewSettings(shown);
            model.commitInteraction();
            // Lands while the stream still writes: the stream runs until the test ends it.
            ASSERT_TRUE(testing::waitUntil([&] {
                return !model.isSaving() &&
                       workspace.session->documentStore().revision() > storeBefore;
            })) << model.failure().value_or(WorkspaceBackgroundModel::saveFailure()).message;
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            // The revision the save committed holds the person's noise and a colour the writer
            // wrote, never the colour the workspace last read.
            const auto committed = scene::SceneBackgroundProjection::settings(
                workspace.session->documentStore().document());
            EXPECT_EQ(committed.linear.noiseEnabled, step % 2 == 0);
            EXPECT_NE(committed.color, opened);
            EXPECT_EQ(model.settings(), committed);
            // The history holds the write the save was built on, then the person's change.
            const std::int64_t revision = workspace.session->documentStore().revision();
            ASSERT_TRUE(testing::waitUntil([&] {
                const auto& history = workspace.session->historyModel().state();
                return history && !history->entries.empty() &&
                       history->entries.back().revision == revision;
            }));
            const auto& entries = workspace.session->historyModel().state()->entries;
            ASSERT_GE(entries.size(), 2u);
            EXPECT_EQ(entries[entries.size() - 2].id,
                      "history_external_revision_" + std::to_string(revision - 1));
        }
    }
    const auto onDisk = workspace.backgroundOnDisk();
    EXPECT_TRUE(onDisk.linear.noiseEnabled);
    EXPECT_NE(onDisk.color, opened);

    // The same field: the writer's colour stays and the person is told.
    testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
        auto background = scene::SceneBackgroundProjection::settings(document);
        background.color = {0.9, 0.1, 0.1, 1};
        return scene::SceneBackgroundProjection::applying(background, document);
    });
    model.previewColor({0.1, 0.9, 0.1, 1});
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, (scene::SceneBackgroundColor{0.9, 0.1, 0.1, 1}));
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message,
              changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// Another program switches the simple lighting (the environment's section) and the person picks a
// background colour before the window adopted that write, so the save lands on it. Afterwards
// the environment editor shows the other program's lighting, the history holds that write once
// (the synchronisation that reads the package after the save finds nothing new), and undoing the
// person's colour keeps the other program's lighting.
TEST(BackgroundOutsideWriteTest, ALandedSaveShowsTheOtherWriteOnceAndItsUndoKeepsIt) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& background = workspace.background();
    auto& environment = workspace.environment();
    const scene::SceneBackgroundColor opened = background.settings().color;
    const bool lightingBefore = environment.settings().simpleLightingEnabled;
    testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
        auto settings = scene::SceneEnvironmentProjection::settings(document);
        settings.simpleLightingEnabled = !settings.simpleLightingEnabled;
        return scene::SceneEnvironmentProjection::applying(settings, document);
    });
    const std::int64_t outsideRevision = workspace.revisionOnDisk();
    const scene::SceneBackgroundColor picked{0.2, 0.4, 0.6, 1};
    background.previewColor(picked);
    background.commitInteraction();
    ASSERT_TRUE(testing::waitUntil([&] {
        return !background.isSaving() && workspace.revisionOnDisk() == outsideRevision + 1 &&
               environment.settings().simpleLightingEnabled != lightingBefore;
    }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(background.failure()) << background.failure()->message;
    EXPECT_EQ(workspace.backgroundOnDisk().color, picked);
    EXPECT_EQ(environment.settings(), workspace.environmentOnDisk());

    const std::string outsideEntry = "history_external_revision_" + std::to_string(outsideRevision);
    const auto entriesNamed = [&](const std::string& id) {
        const auto& history = workspace.session->historyModel().state();
        std::size_t count = 0;
        if (history)
            for (const auto& entry : history->entries)
                count += entry.id == id ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto& history = workspace.session->historyModel().state();
        return history && !history->entries.empty() &&
               history->entries.back().revision == outsideRevision + 1;
    }));
    EXPECT_EQ(entriesNamed(outsideEntry), 1u);

    ASSERT_TRUE(workspace.session->historyModel().canUndo());
    workspace.session->historyModel().undo();
    ASSERT_TRUE(testing::waitUntil([&] { return background.settings().color == opened; }));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.backgroundOnDisk().color, opened);
    EXPECT_NE(workspace.environmentOnDisk().simpleLightingEnabled, lightingBefore);
    EXPECT_NE(environment.settings().simpleLightingEnabled, lightingBefore);
    EXPECT_EQ(entriesNamed(outsideEntry), 1u);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// The person picks a colour and, at once, a reflection intensity, after another program changed
// the lighting and the background's noise: the colour's save lands on that write and the
// intensity's save waits behind it for the turn. Both of the person's values and both of the
// other program's stand on disk, each editor shows the disk, and nobody is told of a conflict.
TEST(BackgroundOutsideWriteTest, ASaveQueuedBehindALandedOneKeepsThePersonsValue) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& background = workspace.background();
        auto& environment = workspace.environment();
        const bool lightingBefore = environment.settings().simpleLightingEnabled;
        const bool noiseBefore = background.settings().linear.noiseEnabled;
        testing::writeDocumentOutside(workspace.library, kProject, [](SceneDocument document) {
            auto lighting = scene::SceneEnvironmentProjection::settings(document);
            lighting.simpleLightingEnabled = !lighting.simpleLightingEnabled;
            auto noise = scene::SceneBackgroundProjection::settings(document);
            noise.linear.noiseEnabled = !noise.linear.noiseEnabled;
            return scene::SceneEnvironmentProjection::applying(
                lighting, scene::SceneBackgroundProjection::applying(noise, document));
        });
        const scene::SceneBackgroundColor picked{0.2, 0.4, 0.6, 1};
        const double intensity = 120 + round;
        background.previewColor(picked);
        background.commitInteraction();
        environment.setReflectionProbeIntensity(intensity);
        ASSERT_TRUE(testing::waitUntil([&] {
            return !background.isSaving() && !environment.isSaving() &&
                   workspace.environmentOnDisk().reflectionProbeIntensity == intensity &&
                   environment.settings() == workspace.environmentOnDisk() &&
                   background.settings() == workspace.backgroundOnDisk();
        }));
        ASSERT_TRUE(workspace.settle());
        const auto backgroundOnDisk = workspace.backgroundOnDisk();
        const auto environmentOnDisk = workspace.environmentOnDisk();
        EXPECT_EQ(backgroundOnDisk.color, picked);
        EXPECT_NE(backgroundOnDisk.linear.noiseEnabled, noiseBefore);
        EXPECT_EQ(environmentOnDisk.reflectionProbeIntensity, intensity);
        EXPECT_NE(environmentOnDisk.simpleLightingEnabled, lightingBefore);
        EXPECT_EQ(environment.settings(), environmentOnDisk);
        EXPECT_EQ(background.settings(), backgroundOnDisk);
        EXPECT_FALSE(background.failure()) << background.failure()->message;
        EXPECT_FALSE(environment.failure()) << environment.failure()->message;
    }
}

}  // namespace
}  // namespace mirel::workspace

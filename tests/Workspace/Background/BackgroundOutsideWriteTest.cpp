#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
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

}  // namespace
}  // namespace mirel::workspace

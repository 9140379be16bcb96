/*
 * Checks that a drag which ends with no edit of its own leaves the background or environment model
 * showing the project as another writer left it. Each test previews a value, writes the document
 * from outside, waits for the open workspace to adopt that write, previews again and then ends the
 * drag, by a cancel or by a commit of the starting value. The model must then equal the section on
 * disk, and the revision must have moved only by the outside write.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

// Has to name the project the test workspace holds open: an outside write to another one would
// never reach the model, and the waits for the adoption would run out.
constexpr const char* kCancelProject = "project_background";

// A drag the person lets go without saving (Escape) after the other writer's write of the dragged
// field and of another was adopted shows the project as the other writer left it, not the value
// the drag began on, and saves nothing.
TEST(BackgroundInteractionCancelTest, ACancelledDragAfterAnAdoptionShowsTheAdoptedSection) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "the other writer changed the dragged field"
                               : "the other writer changed another field");
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.background();
        // Taken before the drag and the outside write, as the base for both revision checks below.
        const std::int64_t stored = workspace.session->documentStore().revision();
        model.beginInteraction();
        model.previewColor({0.3, 0.3, 0.3, 1});
        testing::writeDocumentOutside(
            workspace.library, kCancelProject, [sameField](SceneDocument document) {
                auto background = scene::SceneBackgroundProjection::settings(document);
                if (sameField)
                    background.color = {0.9, 0.8, 0.7, 1};
                // Flipped in both cases as the mark of the adoption. The colour cannot serve for
                // that, since the drag is previewing it, and a flip differs from the old value
                // whatever that was.
                background.linear.noiseEnabled = !background.linear.noiseEnabled;
                return scene::SceneBackgroundProjection::applying(background, document);
            });
        // The revision shows that the store took the write, the noise flag that the model followed
        // it. Going on before both hold would end the drag ahead of the adoption and test nothing.
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > stored &&
                   model.settings().linear.noiseEnabled ==
                       workspace.backgroundOnDisk().linear.noiseEnabled;
        }));
        // A further move after the adoption, so the cancel has a live preview to drop on top of
        // the adopted section.
        model.previewColor({0.4, 0.4, 0.4, 1});
        model.cancelInteraction();
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.hasUnsavedEdits());
        EXPECT_EQ(model.settings(), workspace.backgroundOnDisk());
        // With a stored revision of 4, the outside write makes 5; a save by the cancel would make
        // it 6.
        EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a cancelled drag saves nothing";
    }
}

// A drag taken back to the value it began on after the other writer's write of that field was
// adopted saves nothing and shows the project's value, not the value the drag began on.
TEST(BackgroundInteractionCancelTest, ADragTakenBackAfterAnAdoptionShowsTheAdoptedSection) {
    BackgroundTestWorkspace workspace;
    ASSERT_TRUE(workspace.settle());
    auto& model = workspace.background();
    const std::int64_t stored = workspace.session->documentStore().revision();
    // A copy, so it still holds the starting colour after the adoption changes the model's
    // settings.
    const scene::SceneBackgroundColor began = model.settings().color;
    model.beginInteraction();
    model.previewColor({0.3, 0.3, 0.3, 1});
    testing::writeDocumentOutside(workspace.library, kCancelProject, [](SceneDocument document) {
        auto background = scene::SceneBackgroundProjection::settings(document);
        background.color = {0.9, 0.8, 0.7, 1};
        background.linear.noiseEnabled = !background.linear.noiseEnabled;
        return scene::SceneBackgroundProjection::applying(background, document);
    });
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               model.settings().linear.noiseEnabled ==
                   workspace.backgroundOnDisk().linear.noiseEnabled;
    }));
    // The person's net change is none, yet this colour now differs from the project's 0.9, 0.8,
    // 0.7. A commit that compared it with the project alone would save it over the other writer's
    // colour.
    model.previewColor(began);
    model.commitInteraction();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(model.hasUnsavedEdits());
    EXPECT_EQ(model.settings(), workspace.backgroundOnDisk());
    EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a drag taken back saves nothing";
}

TEST(BackgroundInteractionCancelTest,
     ACancelledEnvironmentDragAfterAnAdoptionShowsTheAdoptedSection) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "the other writer changed the dragged field"
                               : "the other writer changed another field");
        BackgroundTestWorkspace workspace;
        ASSERT_TRUE(workspace.settle());
        auto& model = workspace.environment();
        const std::int64_t stored = workspace.session->documentStore().revision();
        auto dragged = model.settings();
        model.beginInteraction();
        dragged.reflectionProbeIntensity = 150;
        model.preview(dragged);
        testing::writeDocumentOutside(
            workspace.library, kCancelProject, [sameField](SceneDocument document) {
                auto environment = scene::SceneEnvironmentProjection::settings(document);
                if (sameField)
                    environment.reflectionProbeIntensity = 900;
                environment.linear.noiseEnabled = !environment.linear.noiseEnabled;
                return scene::SceneEnvironmentProjection::applying(environment, document);
            });
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > stored &&
                   model.settings().linear.noiseEnabled ==
                       workspace.environmentOnDisk().linear.noiseEnabled;
        }));
        // The preview takes a whole section, so the copy is read again after the adoption. The
        // older copy would carry the noise flag from before the outside write and preview that
        // too.
        dragged = model.settings();
        dragged.reflectionProbeIntensity = 160;
        model.preview(dragged);
        model.cancelInteraction();
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(model.hasUnsavedEdits());
        EXPECT_EQ(model.settings(), workspace.environmentOnDisk());
        EXPECT_EQ(workspace.revisionOnDisk(), stored + 1) << "a cancelled drag saves nothing";
    }
}

}  // namespace
}  // namespace mirel::workspace

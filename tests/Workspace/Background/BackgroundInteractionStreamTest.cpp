/*
 * Describes two editors, the background's colour and the environment's reflection intensity, to
 * the shared interaction stream table. Each test hands it one callable that builds a new workspace
 * and returns a row of hooks, and another that destroys the workspace. The hooks show and commit
 * the person's values, write the other program's, and tell whether a document holds either. The
 * values come from small numbered functions, so one found in a document tells who wrote it and at
 * which step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneBackgroundColor;
using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

constexpr const char* kStreamProject = "project_background";

// Copies the message out, so the result does not depend on the failure living on. No failure gives
// an empty optional, which stays distinct from a failure whose text is empty.
std::optional<std::string> streamMessageOf(
    const std::optional<scene::ProjectOperationFailure>& failure) {
    return failure ? std::optional(failure->message) : std::nullopt;
}

// The colour the person types or drags to; the colour the other writer writes (the same field);
// the radial gradient's start colour the other writer writes (another field).
SceneBackgroundColor personsColor(int step) {
    // Step 10 gives a grey of 0.15. The three components are equal, which the other writer's
    // colour never has, so the two cannot be mistaken for each other. Steps up to 180 stay within
    // 1.
    const double value = 0.1 + 0.005 * step;
    return {value, value, value, 1};
}
SceneBackgroundColor theirColor(int count) {
    // Only the blue moves with the count: write 3 gives 0.503, so a later write can be told from
    // an earlier one.
    return {0.9, 0.8, 0.5 + 0.001 * count, 1};
}
SceneBackgroundColor theirRadialStart(int count) {
    // Counted from one, so write 0 already has a blue of 0.001.
    return {0.2, 0.3, 0.001 * (count + 1), 1};
}

// The background's colour, typed and committed or dragged in the colour picker, while another
// program writes the colour (the same field) or the radial gradient's start colour. The
// background has no canvas drag.
TEST(BackgroundInteractionStreamTest, TheColourTypedOrDraggedKeepsBothWritersValues) {
    // Both variables live in the test body because the row's hooks refer to them after the
    // building callable has returned.
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    bool dragging = false;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            // A row left in the middle of a drag would leave this true, and the next row's first
            // move would then preview without beginning an interaction.
            dragging = false;
            // The hooks keep a reference to this model, so they may run only while this workspace
            // exists; the next row gets its own model and hooks.
            WorkspaceBackgroundModel& model = workspace->background();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] { return workspace->library.documentOnDisk(kStreamProject); };
            // Compares the whole section, so a preview not yet saved or an outside write not yet
            // adopted counts as a difference.
            row.showsTheProject = [&] {
                return workspace->background().settings() == workspace->backgroundOnDisk();
            };
            row.failureMessage = [&] { return streamMessageOf(workspace->background().failure()); };
            // Exact equality is meant: both sides come from the same function, and the value has
            // to come through the document unchanged.
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                return scene::SceneBackgroundProjection::settings(document).color ==
                       personsColor(step);
            };
            // Changes one field of the document it is handed and keeps the rest, so a colour the
            // person has already saved survives a write of the radial start colour.
            const auto writeOutside = [&](int count, bool sameField) {
                return testing::writeDocumentOutside(
                    workspace->library, kStreamProject, [=](SceneDocument document) {
                        auto background = scene::SceneBackgroundProjection::settings(document);
                        if (sameField)
                            background.color = theirColor(count);
                        else
                            background.radial.startColor = theirRadialStart(count);
                        return scene::SceneBackgroundProjection::applying(background, document);
                    });
            };
            // Needs the same count and field choice that the write was given, as the expected
            // value is worked out again from them.
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto background = scene::SceneBackgroundProjection::settings(document);
                return sameField ? background.color == theirColor(count)
                                 : background.radial.startColor == theirRadialStart(count);
            };
            // The typed path previews and commits without beginning an interaction, unlike the
            // drag below.
            row.interactions.push_back({
                .name = "a colour typed and committed",
                .typed = true,
                .show = [&model](int step) { model.previewColor(personsColor(step)); },
                .commit = [&model] { model.commitInteraction(); },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            row.interactions.push_back({
                .name = "a colour picker drag",
                .typed = false,
                .show =
                    [&model, &dragging](int step) {
                        // Only the first move begins the interaction; later moves preview within
                        // it until the commit clears the flag.
                        if (!dragging)
                            model.beginInteraction();
                        dragging = true;
                        model.previewColor(personsColor(step));
                    },
                .commit =
                    [&model, &dragging] {
                        dragging = false;
                        model.commitInteraction();
                    },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            return row;
        },
        [&] { workspace.reset(); });
}

double personsIntensity(int step) {
    // Whole numbers, exact in a double. Step 3 gives 103, and the person's values stay below the
    // other writer's, which start at 900, as long as the step is under 800.
    return 100 + step;
}
double theirIntensity(int count) {
    return 900 + count;
}
SceneBackgroundColor theirLinearStart(int count) {
    // Here the red carries the count: write 4 gives 0.005.
    return {0.001 * (count + 1), 0.2, 0.3, 1};
}

// The environment's reflection intensity, typed or dragged on its slider, while another program
// writes the intensity (the same field) or the gradient's start colour. The environment has no
// canvas drag.
TEST(BackgroundInteractionStreamTest, TheReflectionIntensityTypedOrDraggedKeepsBothWritersValues) {
    std::unique_ptr<BackgroundTestWorkspace> workspace;
    bool dragging = false;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<BackgroundTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            dragging = false;
            WorkspaceEnvironmentModel& model = workspace->environment();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] { return workspace->library.documentOnDisk(kStreamProject); };
            row.showsTheProject = [&] {
                return workspace->environment().settings() == workspace->environmentOnDisk();
            };
            row.failureMessage = [&] {
                return streamMessageOf(workspace->environment().failure());
            };
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                return scene::SceneEnvironmentProjection::settings(document)
                           .reflectionProbeIntensity == personsIntensity(step);
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return testing::writeDocumentOutside(
                    workspace->library, kStreamProject, [=](SceneDocument document) {
                        // The section is read from the document being written, not from the model,
                        // so nothing the person is only previewing gets into the other program's
                        // write.
                        auto environment = scene::SceneEnvironmentProjection::settings(document);
                        if (sameField)
                            environment.reflectionProbeIntensity = theirIntensity(count);
                        else
                            environment.linear.startColor = theirLinearStart(count);
                        return scene::SceneEnvironmentProjection::applying(environment, document);
                    });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto environment = scene::SceneEnvironmentProjection::settings(document);
                return sameField ? environment.reflectionProbeIntensity == theirIntensity(count)
                                 : environment.linear.startColor == theirLinearStart(count);
            };
            row.interactions.push_back({
                .name = "an intensity typed and committed",
                .typed = true,
                .show =
                    [&model](int step) {
                        // The setter is the whole typed edit: no interaction is begun, and the
                        // commit hook below is empty.
                        model.setReflectionProbeIntensity(personsIntensity(step));
                    },
                .commit = [] {},
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            row.interactions.push_back({
                .name = "an intensity slider drag",
                .typed = false,
                .show =
                    [&model, &dragging](int step) {
                        if (!dragging)
                            model.beginInteraction();
                        dragging = true;
                        // Read from the model at each move, because the preview takes a whole
                        // section. A copy kept from the start of the drag would bring back the
                        // gradient's old start colour after an adoption.
                        auto shown = model.settings();
                        shown.reflectionProbeIntensity = personsIntensity(step);
                        model.preview(shown);
                    },
                .commit =
                    [&model, &dragging] {
                        // Cleared so that the next move begins a new interaction rather than
                        // previewing into the one committed here.
                        dragging = false;
                        model.commitInteraction();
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

/*
 * Drives three ways of changing the authored camera through a shared table runner: a typed
 * contrast, a vignette slider drag and an orbit drag. The setup callback builds a new workspace
 * and returns a row of callbacks that show a step, commit, write the project from outside and
 * check a document for either writer's value. Numbers come from small functions of the step or
 * write count, so a check recomputes what was set instead of storing it. The orbit is the
 * exception: its angles are recorded as the model shows them. The workspace, slider session and
 * recorded angles live in the test body, because the callbacks use them after setup has returned.
 */
#include <gtest/gtest.h>

#include <QSizeF>

#include <map>
#include <memory>
#include <optional>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;
using scene::SceneDocument;
using testing::CameraTestWorkspace;

constexpr const char* kCameraStreamProject = "project_camera";

// Climbs from 0.4 while theirContrast falls from 0.9, so a check can tell the writers apart as
// long as step and count add up to less than 500. Step 10 gives 0.41, count 10 gives 0.89.
double personsContrast(int step) {
    return 0.4 + 0.001 * step;
}
// Meets theirVignette only where 5 * step + count reaches 750: step 20 gives 0.3, while count 20
// gives 0.93.
double personsVignette(int step) {
    return 0.2 + 0.005 * step;
}
double theirContrast(int count) {
    return 0.9 - 0.001 * count;
}
double theirVignette(int count) {
    return 0.95 - 0.001 * count;
}
double theirOrbit(int count) {
    return 33 + count;
}
double theirSaturation(int count) {
    return 0.2 + 0.001 * count;
}

SceneCameraSettings cameraIn(const SceneDocument& document) {
    return scene::SceneCameraProjection::settings(document);
}

// The authored camera: the contrast typed and committed, the vignette dragged on its slider (one
// inspector session from press to release) and the orbit dragged on the canvas, while another
// program writes the same field or the saturation.
TEST(CameraInteractionStreamTest, TheCameraTypedOrDraggedKeepsBothWritersValues) {
    // The row keeps raw pointers into this workspace, so it must stay alive until the teardown
    // callback resets it.
    std::unique_ptr<CameraTestWorkspace> workspace;
    // Holds a session only between the first step of a slider drag and its commit.
    std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
    bool orbiting = false;
    // The orbit each step of a canvas drag showed.
    std::map<int, double> orbitShown;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<CameraTestWorkspace>();
            // Startup work has to be finished before the row is handed over, or its saves could
            // mix with those of the interaction.
            EXPECT_TRUE(testing::waitUntil([&] { return workspace->idle(); }));
            // A session left here would belong to the previous workspace's model, and the next
            // drag would reuse it instead of beginning its own.
            slider.reset();
            orbiting = false;
            orbitShown.clear();
            WorkspaceCameraModel& model = workspace->camera->model();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] {
                return workspace->library.documentOnDisk(kCameraStreamProject);
            };
            // Compares the whole camera, so a preview not yet saved or an outside value not yet
            // adopted both make this false.
            row.showsTheProject = [&] {
                return workspace->camera->model().settings() == workspace->cameraOnDisk();
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                if (const auto& failure = workspace->camera->model().failure())
                    return failure->message;
                return std::nullopt;
            };
            // Changes the camera read from the document being written, so fields that `change`
            // leaves alone keep their values. The interactions copy this lambda, since it is a
            // local of the setup callback.
            const auto write = [&](const std::function<void(SceneCameraSettings&)>& change) {
                return testing::writeDocumentOutside(
                    workspace->library, kCameraStreamProject, [&change](SceneDocument document) {
                        auto camera = cameraIn(document);
                        change(camera);
                        return scene::SceneCameraProjection::applying(camera, document);
                    });
            };
            const auto saturationIs = [](const SceneDocument& document, int count) {
                return cameraIn(document).imageAdjustments.saturation == theirSaturation(count);
            };
            row.interactions.push_back({
                .name = "a contrast typed and committed",
                .typed = true,
                .show =
                    [&model](int step) {
                        // Each typed value is a complete session of its own, begun, previewed and
                        // committed in one step, which is why this interaction's commit callback
                        // is empty.
                        const auto edit = model.beginInspectorEdit();
                        model.preview(&edit, [c = personsContrast(step)](SceneCameraSettings& s) {
                            s.imageAdjustments.contrast = c;
                        });
                        model.commit(&edit);
                    },
                .commit = [] {},
                .holdsPersonValue =
                    [](const SceneDocument& document, int step) {
                        return cameraIn(document).imageAdjustments.contrast ==
                               personsContrast(step);
                    },
                .writeOutside =
                    [write](int count, bool sameField) {
                        // With count 10, a same-field write sets the contrast to 0.89; otherwise
                        // it sets the saturation to 0.21 and leaves the contrast as read.
                        return write([&](SceneCameraSettings& camera) {
                            if (sameField)
                                camera.imageAdjustments.contrast = theirContrast(count);
                            else
                                camera.imageAdjustments.saturation = theirSaturation(count);
                        });
                    },
                .holdsOutsideValue =
                    [saturationIs](const SceneDocument& document, int count, bool sameField) {
                        if (!sameField)
                            return saturationIs(document, count);
                        return cameraIn(document).imageAdjustments.contrast == theirContrast(count);
                    },
            });
            row.interactions.push_back({
                .name = "a vignette slider drag",
                .typed = false,
                .show =
                    [&model, &slider](int step) {
                        // Only the first step opens a session; later steps preview into the same
                        // one, so the drag stays a single edit until release.
                        if (!slider)
                            slider = model.beginInspectorEdit();
                        model.preview(&*slider,
                                      [v = personsVignette(step)](SceneCameraSettings& s) {
                                          s.imageAdjustments.vignetteIntensity = v;
                                      });
                    },
                .commit =
                    [&model, &slider] {
                        // Dereferences the session unchecked, so at least one step must have been
                        // shown since the last commit.
                        model.commit(&*slider);
                        // Emptied so that the next drag begins a new session rather than
                        // continuing a committed one.
                        slider.reset();
                    },
                .holdsPersonValue =
                    [](const SceneDocument& document, int step) {
                        return cameraIn(document).imageAdjustments.vignetteIntensity ==
                               personsVignette(step);
                    },
                .writeOutside =
                    [write](int count, bool sameField) {
                        return write([&](SceneCameraSettings& camera) {
                            if (sameField)
                                camera.imageAdjustments.vignetteIntensity = theirVignette(count);
                            else
                                camera.imageAdjustments.saturation = theirSaturation(count);
                        });
                    },
                .holdsOutsideValue =
                    [saturationIs](const SceneDocument& document, int count, bool sameField) {
                        if (!sameField)
                            return saturationIs(document, count);
                        return cameraIn(document).imageAdjustments.vignetteIntensity ==
                               theirVignette(count);
                    },
            });
            // No session object is kept here: the model itself tracks the interaction from the
            // first preview to endInteraction.
            row.interactions.push_back({
                .name = "an orbit drag on the canvas",
                .typed = false,
                .show =
                    [&model, &orbiting, &orbitShown](int step) {
                        orbiting = true;
                        // Each step moves a little further from where the drag began.
                        model.previewInteraction(CanvasInteractionKind::orbit,
                                                 QSizeF(6 + 2 * step, 0), QSizeF(400, 400));
                        // The model turns the drag distance into an angle, so the result is read
                        // back after the preview. Step 5, for instance, is a drag of 16 across a
                        // 400 by 400 canvas, and whatever angle that shows becomes the expected
                        // one.
                        orbitShown[step] = model.settings().rig.orbitRotationDegrees.y;
                    },
                .commit =
                    [&model, &orbiting] {
                        orbiting = false;
                        model.endInteraction(CanvasInteractionKind::orbit);
                    },
                .holdsPersonValue =
                    [&orbitShown](const SceneDocument& document, int step) {
                        // A step that was never shown has no recorded angle and counts as not
                        // held.
                        const auto shown = orbitShown.find(step);
                        return shown != orbitShown.end() &&
                               cameraIn(document).rig.orbitRotationDegrees.y == shown->second;
                    },
                .writeOutside =
                    [write](int count, bool sameField) {
                        return write([&](SceneCameraSettings& camera) {
                            // Their angle is absolute, 33 degrees plus the count, whereas the
                            // person's depends on where the drag began.
                            if (sameField)
                                camera.rig.orbitRotationDegrees.y = theirOrbit(count);
                            else
                                camera.imageAdjustments.saturation = theirSaturation(count);
                        });
                    },
                .holdsOutsideValue =
                    [saturationIs](const SceneDocument& document, int count, bool sameField) {
                        if (!sameField)
                            return saturationIs(document, count);
                        return cameraIn(document).rig.orbitRotationDegrees.y == theirOrbit(count);
                    },
            });
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;
using scene::SceneDocument;
using testing::CameraTestWorkspace;

// The person drags the contrast while another program changes the saturation (another field) or
// the contrast (the same field).
TEST(CameraOutsideWriteTest, AnOutsideWriteOfTheCameraIsMergedWithThePersonsContrast) {
    std::unique_ptr<CameraTestWorkspace> workspace;
    double contrast = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<CameraTestWorkspace>();
            EXPECT_TRUE(testing::waitUntil([&] { return workspace->idle(); }));
            auto& model = workspace->camera->model();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &contrast](int step) {
                contrast = 0.4 + 0.001 * step;
                const auto edit = model.beginInspectorEdit();
                model.preview(&edit, [c = contrast](SceneCameraSettings& s) {
                    s.imageAdjustments.contrast = c;
                });
                model.commit(&edit);
            };
            row.adopt =
                testing::adoptFromDisk(*workspace->session, workspace->library, "project_camera");
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, "project_camera", [sameField](SceneDocument document) {
                        auto camera = scene::SceneCameraProjection::settings(document);
                        if (sameField)
                            camera.imageAdjustments.contrast = 0.9;
                        else
                            camera.imageAdjustments.saturation = 0.25;
                        return scene::SceneCameraProjection::applying(camera, document);
                    });
            };
            row.settled = [&](bool sameField) {
                const auto onDisk = workspace->cameraOnDisk();
                if (!(workspace->camera->model().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.imageAdjustments.contrast == 0.9;
                return onDisk.imageAdjustments.contrast == contrast &&
                       onDisk.imageAdjustments.saturation == 0.25;
            };
            row.failureMessage = [&]() -> std::optional<std::string> {
                if (const auto& failure = workspace->camera->model().failure())
                    return failure->message;
                return std::nullopt;
            };
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

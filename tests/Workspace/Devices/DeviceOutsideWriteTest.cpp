#include <gtest/gtest.h>

#include <memory>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::DevicesTestWorkspace;
using testing::kProjectID;

std::optional<std::string> messageOf(const std::optional<scene::ProjectOperationFailure>& failure) {
    if (!failure)
        return std::nullopt;
    return failure->message;
}

// The person types a shadow weight while another program switches clay (another field) or sets
// the shadow weight (the same field).
TEST(DeviceOutsideWriteTest, AnOutsideWriteOfTheAppearanceIsMergedWithThePersonsShadowWeight) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    double weight = 0;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->devices->appearance();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&model, &weight](int step) {
                weight = 0.5 + 0.001 * step;
                model.applyDiscreteChange(
                    [w = weight](scene::SceneDeviceAppearanceSettings& s) { s.shadowWeight = w; });
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProjectID);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProjectID, [sameField](SceneDocument document) {
                        auto appearance =
                            scene::SceneDeviceAppearanceProjection::settings(document);
                        if (sameField)
                            appearance.shadowWeight = 0.181;
                        else
                            appearance.clayEnabled = !appearance.clayEnabled;
                        return scene::SceneDeviceAppearanceProjection::applying(appearance,
                                                                                document);
                    });
            };
            const bool clayBefore = model.settings().clayEnabled;
            row.settled = [&, clayBefore](bool sameField) {
                const auto onDisk =
                    scene::SceneDeviceAppearanceProjection::settings(workspace->documentOnDisk());
                if (!(workspace->devices->appearance().settings() == onDisk))
                    return false;
                if (sameField)
                    return onDisk.shadowWeight == 0.181;
                return onDisk.shadowWeight == weight && onDisk.clayEnabled != clayBefore;
            };
            row.failureMessage = [&] {
                return messageOf(workspace->devices->appearance().failure());
            };
            return row;
        },
        [&] { workspace.reset(); });
}

// The person moves a device while another program rotates it (another field) or moves it too
// (the same field).
TEST(DeviceOutsideWriteTest, AnOutsideWriteOfTheDeviceIsMergedWithThePersonsMove) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    double x = 0;
    const auto deviceOnDisk = [&] {
        return scene::SceneDeviceProjection::devices(workspace->documentOnDisk()).front();
    };
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            auto& model = workspace->model();
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.edit = [&](int step) {
                x = 0.1 + 0.001 * step;
                auto transform = *workspace->model().canonicalTransform("device_a");
                transform.position.x = x;
                workspace->model().commitTransform("device_a", transform, {});
            };
            row.adopt = testing::adoptFromDisk(*workspace->session, workspace->library, kProjectID);
            row.writeOutside = [&](bool sameField) {
                testing::writeDocumentOutside(
                    workspace->library, kProjectID, [sameField](SceneDocument document) {
                        auto devices = scene::SceneDeviceProjection::devices(document);
                        if (sameField)
                            devices.front().transform.position.x = -0.3;
                        else
                            devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
                        return scene::SceneDeviceProjection::applying(devices, document);
                    });
            };
            row.settled = [&](bool sameField) {
                const auto device = deviceOnDisk();
                if (sameField)
                    return device.transform.position.x == -0.3;
                return device.transform.position.x == x && device.transform.rotation.y == 0.6;
            };
            row.failureMessage = [&] { return messageOf(workspace->model().failure()); };
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Runs two tables of a person's edits against writes made by another program, one for the
 * appearance's shadow weight and one for a device's position. Each test hands the table runner a
 * factory that builds a fresh workspace with a row of callbacks, and a teardown that destroys that
 * workspace. An interaction in the row pairs its show and commit steps with predicates that look
 * in a document for either writer's value. Those values are computed from a step or count number,
 * so a check recomputes what a write stored instead of remembering it. The callbacks refer to the
 * test's local workspace and drag state, which therefore have to be set afresh for each row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/OutsideWriteTable.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::DevicesTestWorkspace;
using testing::kProjectID;

// No value means no failure; a failure with an empty message still yields a value.
std::optional<std::string> deviceStreamMessageOf(
    const std::optional<scene::ProjectOperationFailure>& failure) {
    return failure ? std::optional(failure->message) : std::nullopt;
}

// Step 3 gives 0.503, while the other writer's count 3 gives 0.103. For non-negative steps the two
// ranges stay apart as long as the count is below 400, so a stored weight shows whose it is.
double personsShadowWeight(int step) {
    return 0.5 + 0.001 * step;
}
double theirShadowWeight(int count) {
    return 0.1 + 0.001 * count;
}
// The other writer switches clay on and off: its count-th write leaves it on for an even count.
bool theirClay(int count) {
    return count % 2 == 0;
}

// The device appearance's shadow weight, typed or dragged on its slider, while another program
// writes the shadow weight (the same field) or switches clay. The appearance has no canvas drag.
TEST(DeviceInteractionStreamTest, TheShadowWeightTypedOrDraggedKeepsBothWritersValues) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    bool dragging = false;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            // The flag outlives a row. Left true by an earlier row, it would make the first drag
            // step skip beginInteraction on the new model.
            dragging = false;
            // The interactions capture this reference and so reach the model itself. They stay
            // usable after the factory returns, but only until the workspace is reset or replaced.
            WorkspaceDeviceAppearanceModel& model = workspace->devices->appearance();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] { return workspace->documentOnDisk(); };
            // Compares the whole settings, so a clay switch that is on disk but not yet shown
            // counts as a difference too.
            row.showsTheProject = [&] {
                return workspace->devices->appearance().settings() ==
                       scene::SceneDeviceAppearanceProjection::settings(
                           workspace->documentOnDisk());
            };
            row.failureMessage = [&] {
                return deviceStreamMessageOf(workspace->devices->appearance().failure());
            };
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                // Exact equality works because both sides come from the same expression; it also
                // demands that saving and loading give back the identical double.
                return scene::SceneDeviceAppearanceProjection::settings(document).shadowWeight ==
                       personsShadowWeight(step);
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return testing::writeDocumentOutside(
                    workspace->library, kProjectID, [=](SceneDocument document) {
                        // Starts from the settings in the document being rewritten and changes one
                        // field, so a clay write carries along whatever shadow weight the person
                        // has already saved.
                        auto appearance =
                            scene::SceneDeviceAppearanceProjection::settings(document);
                        if (sameField)
                            appearance.shadowWeight = theirShadowWeight(count);
                        else
                            appearance.clayEnabled = theirClay(count);
                        return scene::SceneDeviceAppearanceProjection::applying(appearance,
                                                                                document);
                    });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto appearance = scene::SceneDeviceAppearanceProjection::settings(document);
                // Clay has only two states, so this cannot tell writes of equal parity apart:
                // counts 2 and 4 both expect it on.
                return sameField ? appearance.shadowWeight == theirShadowWeight(count)
                                 : appearance.clayEnabled == theirClay(count);
            };
            row.interactions.push_back({
                .name = "a shadow weight typed and committed",
                .typed = true,
                .show =
                    [&model](int step) {
                        // The edit is complete here, which is why this interaction's commit is
                        // empty. The change touches the weight alone and leaves the other settings
                        // as the model hands them in.
                        model.applyDiscreteChange(
                            [weight = personsShadowWeight(step)](
                                scene::SceneDeviceAppearanceSettings& settings) {
                                settings.shadowWeight = weight;
                            });
                    },
                .commit = [] {},
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            row.interactions.push_back({
                .name = "a shadow weight slider drag",
                .typed = false,
                .show =
                    [&model, &dragging](int step) {
                        // One interaction spans all steps of a drag: the first step opens it and
                        // later ones only preview.
                        if (!dragging)
                            model.beginInteraction();
                        dragging = true;
                        // Read anew at each step, so fields other than the weight follow what the
                        // model holds now, not what it held when the drag began.
                        auto shown = model.settings();
                        shown.shadowWeight = personsShadowWeight(step);
                        model.preview(shown);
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

double personsX(int step) {
    return 0.1 + 0.001 * step;
}
// Count 2 gives -0.302 against the person's 0.102 at step 2; the signs keep the two writers'
// positions distinct.
double theirX(int count) {
    return -0.3 - 0.001 * count;
}
// The other writer's count-th rotation about the vertical axis.
scene::SceneDeviceQuaternion theirRotation(int count) {
    // Half the turn's angle, as a quaternion needs. Count 0 gives 0.005, a turn of 0.01 radians;
    // the added one keeps the first write from being the identity.
    const double half = 0.005 * (count + 1);
    return {0, std::sin(half), 0, std::cos(half), {}};
}
// The tolerance absorbs rounding yet is far below the step of about 0.005 between neighbouring
// counts. Signs matter: the negated quaternion, though the same rotation, does not match.
bool rotationIs(const scene::SceneDeviceQuaternion& rotation, int count) {
    const auto expected = theirRotation(count);
    return std::abs(rotation.x - expected.x) < 1e-9 && std::abs(rotation.y - expected.y) < 1e-9 &&
           std::abs(rotation.z - expected.z) < 1e-9 && std::abs(rotation.w - expected.w) < 1e-9;
}
// The document must hold at least one device, since front() on an empty list is undefined.
scene::SceneDeviceInstance firstDevice(const SceneDocument& document) {
    return scene::SceneDeviceProjection::devices(document).front();
}

// The device's position, typed or dragged on the canvas, while another program moves it too (the
// same field) or rotates it. The canvas keeps the device as stored when its drag began and, on
// release, hands the moved transform with that base to the model. The transform has no slider.
TEST(DeviceInteractionStreamTest, ThePositionTypedOrDraggedOnTheCanvasKeepsBothWritersValues) {
    std::unique_ptr<DevicesTestWorkspace> workspace;
    // Serves both as the drag's base and as the sign that a drag is open.
    std::optional<scene::SceneDeviceTransform> dragBegan;
    scene::SceneDeviceTransform dragged;
    testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<DevicesTestWorkspace>();
            EXPECT_TRUE(workspace->settle());
            dragBegan.reset();
            WorkspaceDeviceModel& model = workspace->model();
            testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            row.documentOnDisk = [&] { return workspace->documentOnDisk(); };
            row.showsTheProject = [&] {
                // Looks the device up by id on one side and by place on the other, so device_a has
                // to be first in the document.
                const auto shown = workspace->model().canonicalTransform("device_a");
                const auto stored = firstDevice(workspace->documentOnDisk()).transform;
                return shown && shown->position.x == stored.position.x &&
                       shown->rotation.y == stored.rotation.y;
            };
            row.failureMessage = [&] {
                return deviceStreamMessageOf(workspace->model().failure());
            };
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                return firstDevice(document).transform.position.x == personsX(step);
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return testing::writeDocumentOutside(
                    workspace->library, kProjectID, [=](SceneDocument document) {
                        auto devices = scene::SceneDeviceProjection::devices(document);
                        if (sameField)
                            devices.front().transform.position.x = theirX(count);
                        else
                            devices.front().transform.rotation = theirRotation(count);
                        return scene::SceneDeviceProjection::applying(devices, document);
                    });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto transform = firstDevice(document).transform;
                return sameField ? transform.position.x == theirX(count)
                                 : rotationIs(transform.rotation, count);
            };
            row.interactions.push_back({
                .name = "a position typed and committed",
                .typed = true,
                .show =
                    [&model](int step) {
                        // Each typed step starts from the transform the model holds now, and no
                        // base is passed with it, unlike the drag's commit.
                        auto transform = *model.canonicalTransform("device_a");
                        transform.position.x = personsX(step);
                        model.commitTransform("device_a", transform, {});
                    },
                .commit = [] {},
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            row.interactions.push_back({
                .name = "a canvas drag of the device",
                .typed = false,
                .show =
                    [&model, &dragBegan, &dragged](int step) {
                        // The first step records the base; later steps move only the local copy,
                        // so the model learns nothing of the drag until release. Commit therefore
                        // relies on at least one earlier step.
                        if (!dragBegan) {
                            dragBegan = *model.canonicalTransform("device_a");
                            dragged = *dragBegan;
                        }
                        dragged.position.x = personsX(step);
                    },
                .commit =
                    [&model, &dragBegan, &dragged] {
                        // The dragged copy still has the rotation from the drag's start. Comparing
                        // it with the base shows that only x changed, so a rotation written
                        // meanwhile is not put back.
                        model.commitTransform("device_a", dragged, {}, dragBegan);
                        // Ends the drag, so the next step takes a new base from the transform held
                        // then.
                        dragBegan.reset();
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

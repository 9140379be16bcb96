#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformUseCase.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceScreenMediaControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneDocument;
using testing::device;
using testing::kProjectID;

enum class FieldGesture { captionDrag, typed };
enum class OtherWrite { sameField, otherField, otherDevice, addedDevice };

void sendFieldTestMouse(QWidget& widget, QEvent::Type type, double globalX) {
    const QPointF local(4, 4);
    QMouseEvent event(type, local, QPointF(globalX, 4), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void sendFieldTestKey(QWidget& widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Two devices with the inspector's transform fields shown for `device_a`, outside writes adopted
// only by the test, and one saved change of `device_b` for Undo to take back.
struct DeviceFieldFixture {
    DeviceFieldFixture()
        : workspace({device("device_a", "mirel.phone.standard"),
                     device("device_b", "mirel.phone.standard", 1)}),
          controls(workspace.model(), nullptr) {
        workspace.session->stopExternalSynchronization();
        QObject::connect(&workspace.model(), &WorkspaceDeviceModel::changed, &controls,
                         [this] { controls.refresh(); });
    }

    // The controls' fields commit what they hold as they go, with the controls half gone: their
    // refresh is no longer asked for.
    ~DeviceFieldFixture() { QObject::disconnect(&workspace.model(), nullptr, &controls, nullptr); }

    bool open() {
        auto& model = workspace.model();
        if (!workspace.settle())
            return false;
        scene::SceneDeviceTransform grown = *model.canonicalTransform("device_b");
        grown.scale = {2, 2, 2, {}};
        std::optional<bool> saved;
        model.commitTransform("device_b", grown, [&](bool succeeded) { saved = succeeded; });
        if (!testing::waitUntil([&] { return saved.has_value(); }) || !*saved)
            return false;
        auto& history = workspace.session->historyModel();
        if (!testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }))
            return false;
        model.select("device_a");
        controls.refresh();
        controls.resize(380, 1200);
        controls.show();
        controls.activateWindow();
        return QTest::qWaitForWindowActive(&controls) && x() != nullptr;
    }

    WorkspaceDeviceValueField* x() const {
        return controls.positionField(WorkspaceDeviceTransformAxis::x);
    }

    // Opens the gesture on the x position field: a caption drag of 50 points (x 0.5), or "5"
    // typed over the selected text (x 0.5, not yet committed).
    void begin(FieldGesture gesture) {
        if (gesture == FieldGesture::captionDrag) {
            QLabel& caption = x()->caption();
            sendFieldTestMouse(caption, QEvent::MouseButtonPress, 100);
            sendFieldTestMouse(caption, QEvent::MouseMove, 130);
            sendFieldTestMouse(caption, QEvent::MouseMove, 150);
            return;
        }
        QLineEdit& box = x()->box().textBox();
        box.setFocus(Qt::TabFocusReason);
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("5"));
    }

    void commit(FieldGesture gesture) {
        if (gesture == FieldGesture::captionDrag)
            sendFieldTestMouse(x()->caption(), QEvent::MouseButtonRelease, 150);
        else
            sendFieldTestKey(x()->box().textBox(), Qt::Key_Return);
    }

    void escape(FieldGesture gesture) {
        if (gesture == FieldGesture::captionDrag) {
            sendFieldTestKey(x()->caption(), Qt::Key_Escape);
            sendFieldTestMouse(x()->caption(), QEvent::MouseButtonRelease, 150);
        } else {
            sendFieldTestKey(x()->box().textBox(), Qt::Key_Escape);
        }
    }

    // Another program's write, adopted by the workspace as its synchronisation adopts one.
    void writeAndAdopt(OtherWrite write) {
        const std::int64_t revision = workspace.documentOnDisk().revision;
        testing::writeDocumentOutside(workspace.library, kProjectID, [&](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            if (write == OtherWrite::sameField)
                devices.front().transform.position.x = 0.7;
            else if (write == OtherWrite::otherField)
                devices.front().transform.rotation = {0, 0.6, 0, 0.8, {}};
            else if (write == OtherWrite::otherDevice)
                devices.back().transform.position.x = 3;
            else
                devices.push_back(device("device_c", "mirel.phone.standard", 5));
            return scene::SceneDeviceProjection::applying(devices, document);
        });
        testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
        // As the synchronisation tells the editors' waiting edits.
        workspace.session->mutationQueue().noteOutsideWriteAdopted();
    }

    std::optional<double> previewedX() const {
        const auto& previews = workspace.model().previewTransformsByInstanceID();
        const auto found = previews.find("device_a");
        if (found == previews.end())
            return std::nullopt;
        return found->second.position.x;
    }

    testing::DevicesTestWorkspace workspace;
    WorkspaceSelectedDeviceControls controls;
};

// A drag or typing in a transform field of the inspector is one interaction from its first
// change to its commit: Undo meanwhile takes no step, another writer's write adopted meanwhile
// leaves the preview where the person holds it, and the commit saves only what the person
// changed from the device as they saw it when it began. The other writer's position of the same
// device is kept and told; its rotation, or another device's position, stands beside the
// person's position.
TEST(DeviceFieldInteractionTest, AFieldEditAcrossAnAdoptedWriteKeepsBothOrTellsTheConflict) {
    for (const FieldGesture gesture : {FieldGesture::captionDrag, FieldGesture::typed}) {
        for (const OtherWrite write :
             {OtherWrite::sameField, OtherWrite::otherField, OtherWrite::otherDevice}) {
            SCOPED_TRACE(::testing::Message() << "gesture " << static_cast<int>(gesture)
                                              << ", write " << static_cast<int>(write));
            DeviceFieldFixture fixture;
            ASSERT_TRUE(fixture.open());
            auto& model = fixture.workspace.model();
            auto& history = fixture.workspace.session->historyModel();
            EXPECT_FALSE(model.hasLiveInteraction());
            fixture.begin(gesture);
            EXPECT_TRUE(model.hasLiveInteraction());
            if (gesture == FieldGesture::captionDrag) {
                ASSERT_EQ(fixture.previewedX(), std::optional<double>(0.5));
            }

            // Undo under the person's hands does nothing: device_b keeps its saved scale.
            history.undo();
            ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
            ASSERT_TRUE(fixture.workspace.settle());
            EXPECT_EQ(fixture.workspace.devicesOnDisk().back().transform.scale.x, 2);
            EXPECT_TRUE(model.hasLiveInteraction());

            fixture.writeAndAdopt(write);
            EXPECT_TRUE(model.hasLiveInteraction());
            if (gesture == FieldGesture::captionDrag) {
                // The preview is shown again over the adopted write.
                EXPECT_EQ(fixture.previewedX(), std::optional<double>(0.5));
                if (write == OtherWrite::otherField) {
                    EXPECT_EQ(model.devices().front().transform.rotation.y, 0.6);
                }
            }

            fixture.commit(gesture);
            EXPECT_FALSE(model.hasLiveInteraction());
            ASSERT_TRUE(fixture.workspace.settle());
            const auto onDisk = fixture.workspace.devicesOnDisk();
            ASSERT_EQ(onDisk.size(), 2u);
            if (write == OtherWrite::sameField) {
                EXPECT_EQ(onDisk.front().transform.position.x, 0.7);
                ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
                EXPECT_EQ(model.failure()->message,
                          changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
                continue;
            }
            EXPECT_EQ(onDisk.front().transform.position.x, 0.5);
            EXPECT_EQ(onDisk.front().transform.rotation.y,
                      write == OtherWrite::otherField ? 0.6 : 0);
            EXPECT_EQ(onDisk.back().transform.position.x, write == OtherWrite::otherDevice ? 3 : 1);
            EXPECT_EQ(onDisk.back().transform.scale.x, 2);
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
    }
}

// Escape ends the field's interaction with nothing saved, also across an adopted write; the
// device shows the project's transform again and Undo steps again.
TEST(DeviceFieldInteractionTest, EscapeEndsAFieldEditWithNothingSaved) {
    for (const FieldGesture gesture : {FieldGesture::captionDrag, FieldGesture::typed}) {
        for (const bool adopted : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "gesture " << static_cast<int>(gesture) << ", adopted " << adopted);
            DeviceFieldFixture fixture;
            ASSERT_TRUE(fixture.open());
            auto& model = fixture.workspace.model();
            fixture.begin(gesture);
            ASSERT_TRUE(model.hasLiveInteraction());
            if (adopted)
                fixture.writeAndAdopt(OtherWrite::otherField);
            const std::int64_t revision = fixture.workspace.documentOnDisk().revision;
            fixture.escape(gesture);
            EXPECT_FALSE(model.hasLiveInteraction());
            ASSERT_TRUE(fixture.workspace.settle());
            EXPECT_EQ(fixture.workspace.documentOnDisk().revision, revision);
            EXPECT_EQ(fixture.workspace.devicesOnDisk().front().transform.position.x, 0);
            EXPECT_EQ(model.devices().front().transform.position.x, 0);
            EXPECT_FALSE(model.failure());
            EXPECT_TRUE(fixture.workspace.session->historyModel().canUndo());
        }
    }
}

// A layout field's drag is a layout interaction: it writes every device's transform, so another
// writer's move of a device the person saw, adopted during it, is kept and told, the layout not
// written; its preview is worked out again on the adopted devices meanwhile. A device the other
// writer added meanwhile is placed by the layout with the rest (a layout spreads every device of
// the scene), not refused. Let go with nothing adopted, the layout is saved; taken back, nothing
// is.
TEST(DeviceFieldInteractionTest, ALayoutDragAcrossAnAdoptedMoveKeepsTheMoveAndTellsIt) {
    enum class LayoutEnd {
        committedAcrossMove,
        committedAcrossAdd,
        committedOnAnAddNotAdopted,
        committed,
        cancelled
    };
    for (const LayoutEnd end :
         {LayoutEnd::committedAcrossMove, LayoutEnd::committedAcrossAdd,
          LayoutEnd::committedOnAnAddNotAdopted, LayoutEnd::committed, LayoutEnd::cancelled}) {
        SCOPED_TRACE(static_cast<int>(end));
        DeviceFieldFixture fixture;
        ASSERT_TRUE(fixture.open());
        auto& model = fixture.workspace.model();
        scene::SceneDeviceLayoutSettings settings = model.layoutSettings();
        settings.cartesian.spacing = 4;
        model.beginFieldInteraction(WorkspaceDeviceModel::FieldEdit::layout);
        model.previewLayout(settings);
        ASSERT_TRUE(model.hasLiveInteraction());
        const auto previewed = model.previewTransformsByInstanceID();
        ASSERT_EQ(previewed.size(), 2u);
        const std::int64_t revision = fixture.workspace.documentOnDisk().revision;
        if (end == LayoutEnd::committedAcrossMove || end == LayoutEnd::committedAcrossAdd) {
            fixture.writeAndAdopt(end == LayoutEnd::committedAcrossMove ? OtherWrite::otherDevice
                                                                        : OtherWrite::addedDevice);
            EXPECT_TRUE(model.hasLiveInteraction());
            EXPECT_EQ(model.previewTransformsByInstanceID().size(),
                      end == LayoutEnd::committedAcrossMove ? 2u : 3u);
            EXPECT_EQ(model.layoutSettings().cartesian.spacing, 4);
        }
        if (end == LayoutEnd::committedOnAnAddNotAdopted) {
            // Written just before the commit, not adopted yet: the commit lands on it, and the
            // history holds that write as an entry of its own.
            testing::writeDocumentOutside(
                fixture.workspace.library, kProjectID, [](SceneDocument document) {
                    auto devices = scene::SceneDeviceProjection::devices(document);
                    devices.push_back(device("device_c", "mirel.phone.standard", 5));
                    return scene::SceneDeviceProjection::applying(devices, document);
                });
        }
        if (end == LayoutEnd::cancelled)
            model.cancelFieldInteraction();
        else
            model.commitLayout(settings);
        EXPECT_FALSE(model.hasLiveInteraction());
        ASSERT_TRUE(fixture.workspace.settle());
        const auto onDisk = fixture.workspace.devicesOnDisk();
        if (end == LayoutEnd::committedAcrossAdd || end == LayoutEnd::committedOnAnAddNotAdopted) {
            ASSERT_EQ(onDisk.size(), 3u);
            EXPECT_EQ(onDisk.back().id, "device_c");
            // The three devices stand as the layout places three.
            std::vector<scene::SceneDeviceLayoutParticipant> participants;
            for (const auto& stored : onDisk)
                participants.push_back({stored.id, stored.transform});
            const auto placed = scene::SceneDeviceLayoutResolver::updates(participants, settings);
            for (std::size_t index = 0; index < placed.size(); ++index)
                EXPECT_EQ(onDisk[index].transform.position, placed[index].transform.position)
                    << onDisk[index].id;
            EXPECT_FALSE(model.failure()) << model.failure()->message;
            if (end == LayoutEnd::committedOnAnAddNotAdopted) {
                // Undo takes back the person's layout only: the added device stays where the
                // other writer put it, the others go back to where they stood.
                auto& history = fixture.workspace.session->historyModel();
                ASSERT_TRUE(testing::waitUntil([&] { return history.canUndo(); }));
                history.undo();
                ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
                ASSERT_TRUE(fixture.workspace.settle());
                const auto undone = fixture.workspace.devicesOnDisk();
                ASSERT_EQ(undone.size(), 3u);
                EXPECT_EQ(undone[0].transform.position.x, 0);
                EXPECT_EQ(undone[1].transform.position.x, 1);
                EXPECT_EQ(undone[2].id, "device_c");
                EXPECT_EQ(undone[2].transform.position.x, 5);
            }
            continue;
        }
        ASSERT_EQ(onDisk.size(), 2u);
        if (end == LayoutEnd::committedAcrossMove) {
            EXPECT_EQ(onDisk.back().transform.position.x, 3);
            ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
            EXPECT_EQ(model.failure()->message,
                      changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
        } else if (end == LayoutEnd::committed) {
            EXPECT_EQ(onDisk.front().transform.position, previewed.at("device_a").position);
            EXPECT_EQ(onDisk.back().transform.position, previewed.at("device_b").position);
            EXPECT_FALSE(model.failure());
        } else {
            EXPECT_EQ(fixture.workspace.documentOnDisk().revision, revision);
            EXPECT_TRUE(model.previewTransformsByInstanceID().empty());
        }
    }
}

// The inspector section's field goes while a drag or typing in it is open: the section closed
// with the workspace, another device selected (also after the other writer moved the edited
// field meanwhile), or the device removed by another writer. The field's interaction ends as it
// goes. A drag (or typing with the section closed) is saved where the person left it onto the
// device it began on, from the transform they saw when it began: never onto the device selected
// next, a same-field write of the other writer kept and told; on a removed device nothing is
// saved, and that is told. Typed text not confirmed whose controls are built again for another
// device (or none) is never saved by that: it is dropped, and that is told. No control refreshes
// half torn down.
TEST(DeviceFieldInteractionTest, AFieldGoneMidEditEndsItsInteraction) {
    enum class FieldGone {
        sectionClosed,
        otherDeviceSelected,
        otherDeviceSelectedAfterSameFieldWrite,
        deviceRemovedOutside
    };
    for (const FieldGesture gesture : {FieldGesture::captionDrag, FieldGesture::typed}) {
        for (const FieldGone gone :
             {FieldGone::sectionClosed, FieldGone::otherDeviceSelected,
              FieldGone::otherDeviceSelectedAfterSameFieldWrite, FieldGone::deviceRemovedOutside}) {
            SCOPED_TRACE(::testing::Message() << "gesture " << static_cast<int>(gesture)
                                              << ", gone " << static_cast<int>(gone));
            // device_b differs from device_a beyond the edited field: a value built on the
            // device selected next would carry its scale.
            scene::SceneDeviceInstance large = device("device_b", "mirel.phone.standard", 1);
            large.transform.scale = {2, 2, 2, {}};
            testing::DevicesTestWorkspace workspace(
                {device("device_a", "mirel.phone.standard"), large});
            workspace.session->stopExternalSynchronization();
            ASSERT_TRUE(workspace.settle());
            auto& model = workspace.model();
            model.select("device_a");
            auto section =
                std::make_unique<WorkspaceDeviceInspectorSection>(*workspace.devices, false);
            section->resize(380, 1400);
            section->show();
            section->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(section.get()));
            QPointer<WorkspaceDeviceValueField> x =
                section->selectedControls().positionField(WorkspaceDeviceTransformAxis::x);
            ASSERT_TRUE(x);
            if (gesture == FieldGesture::captionDrag) {
                sendFieldTestMouse(x->caption(), QEvent::MouseButtonPress, 100);
                sendFieldTestMouse(x->caption(), QEvent::MouseMove, 150);
            } else {
                QLineEdit& box = x->box().textBox();
                box.setFocus(Qt::TabFocusReason);
                box.selectAll();
                QTest::keyClicks(&box, QStringLiteral("5"));
            }
            ASSERT_TRUE(model.hasLiveInteraction());
            const auto writeAndAdopt =
                [&](const std::function<void(std::vector<scene::SceneDeviceInstance>&)>& change) {
                    const std::int64_t revision = workspace.documentOnDisk().revision;
                    testing::writeDocumentOutside(
                        workspace.library, kProjectID, [&](SceneDocument document) {
                            auto devices = scene::SceneDeviceProjection::devices(document);
                            change(devices);
                            return scene::SceneDeviceProjection::applying(devices, document);
                        });
                    testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
                    workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
                    workspace.session->mutationQueue().noteOutsideWriteAdopted();
                };
            if (gone == FieldGone::sectionClosed) {
                section.reset();
            } else if (gone == FieldGone::otherDeviceSelected) {
                model.select("device_b");
            } else if (gone == FieldGone::otherDeviceSelectedAfterSameFieldWrite) {
                writeAndAdopt([](auto& devices) { devices.front().transform.position.x = 0.7; });
                EXPECT_TRUE(model.hasLiveInteraction());
                model.select("device_b");
            } else {
                writeAndAdopt([](auto& devices) { devices.erase(devices.begin()); });
            }
            if (gone != FieldGone::sectionClosed) {
                EXPECT_FALSE(x) << "the selected device's fields are built again";
            }
            EXPECT_FALSE(model.hasLiveInteraction());
            ASSERT_TRUE(workspace.settle());
            const auto onDisk = workspace.devicesOnDisk();
            if (gesture == FieldGesture::typed && gone != FieldGone::sectionClosed) {
                ASSERT_TRUE(model.failure().has_value());
                EXPECT_EQ(model.failure()->message, draftDroppedFailure().message);
                ASSERT_EQ(onDisk.size(), gone == FieldGone::deviceRemovedOutside ? 1u : 2u);
                EXPECT_EQ(onDisk.back().transform.position.x, 1);
                EXPECT_EQ(onDisk.back().transform.scale.x, 2);
                if (gone != FieldGone::deviceRemovedOutside) {
                    EXPECT_EQ(onDisk.front().transform.position.x,
                              gone == FieldGone::otherDeviceSelected ? 0 : 0.7)
                        << "the typed value was saved by the rebuild";
                }
                EXPECT_TRUE(model.previewTransformsByInstanceID().empty());
                section.reset();
                continue;
            }
            if (gone == FieldGone::deviceRemovedOutside) {
                ASSERT_EQ(onDisk.size(), 1u);
                EXPECT_EQ(onDisk.front().id, "device_b");
                EXPECT_EQ(onDisk.front().transform.position.x, 1);
                // The value the person was giving the removed device is told not saved.
                ASSERT_TRUE(model.failure().has_value());
                EXPECT_EQ(model.failure()->message,
                          changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
                continue;
            }
            ASSERT_EQ(onDisk.size(), 2u);
            // The device selected now keeps its own transform and shows no preview of the edit.
            EXPECT_EQ(onDisk.back().transform.position.x, 1);
            EXPECT_EQ(onDisk.back().transform.position.y, 0);
            EXPECT_EQ(onDisk.back().transform.rotation.w, 1);
            EXPECT_EQ(onDisk.back().transform.scale.x, 2);
            EXPECT_EQ(onDisk.front().transform.scale.x, 1);
            EXPECT_EQ(model.devices().back().transform.position.x, 1);
            if (gone == FieldGone::otherDeviceSelectedAfterSameFieldWrite) {
                EXPECT_EQ(onDisk.front().transform.position.x, 0.7);
                ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
                EXPECT_EQ(model.failure()->message,
                          changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
            } else {
                EXPECT_EQ(onDisk.front().transform.position.x, 0.5);
                EXPECT_FALSE(model.failure()) << model.failure()->message;
                EXPECT_TRUE(workspace.session->historyModel().canUndo());
            }
            EXPECT_TRUE(model.previewTransformsByInstanceID().empty());
            section.reset();
        }
    }
}

// A caption drag whose field is hidden under the person's hands (the inspector's page
// switched), or let go of while the field is disabled (the controls held while a change saves),
// gets no release: it is let go as it is hidden or enabled again, saved where the person left
// it, and no interaction stays open.
TEST(DeviceFieldInteractionTest, ACaptionDragHiddenOrDisabledIsLetGo) {
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "disabled");
        DeviceFieldFixture fixture;
        ASSERT_TRUE(fixture.open());
        auto& model = fixture.workspace.model();
        fixture.begin(FieldGesture::captionDrag);
        ASSERT_TRUE(model.hasLiveInteraction());
        if (hidden) {
            fixture.controls.hide();
        } else {
            // Held while disabled, the drag waits; the release it does not get is seen as the
            // field is enabled again with the button up.
            fixture.controls.setEnabled(false);
            EXPECT_TRUE(model.hasLiveInteraction());
            sendFieldTestMouse(fixture.x()->caption(), QEvent::MouseButtonRelease, 150);
            fixture.controls.setEnabled(true);
        }
        EXPECT_FALSE(model.hasLiveInteraction());
        ASSERT_TRUE(fixture.workspace.settle());
        EXPECT_EQ(fixture.workspace.devicesOnDisk().front().transform.position.x, 0.5);
        // Shown or enabled again, a release over the caption saves nothing more.
        fixture.controls.show();
        fixture.controls.setEnabled(true);
        const std::int64_t revision = fixture.workspace.documentOnDisk().revision;
        sendFieldTestMouse(fixture.x()->caption(), QEvent::MouseButtonRelease, 190);
        ASSERT_TRUE(fixture.workspace.settle());
        EXPECT_EQ(fixture.workspace.documentOnDisk().revision, revision);
        EXPECT_FALSE(model.hasLiveInteraction());
    }
}

// A field edit begun while an undo is being saved and committed after it landed. The edit goes
// on over the undo, and is saved over what the undo left (the undone turn stays undone); nothing
// is told. The person's undo counts as seen, so another writer's change of the same field
// adopted after it is still kept and told, never written over, while the person's undo of the
// very field edited is not told; the agent's undo is another writer's, of another field here, so
// both stand as well.
TEST(DeviceFieldInteractionTest, AFieldEditAcrossAnUndoGoesOnOverIt) {
    enum class Case { personsUndo, personsUndoOfTheField, personsUndoThenSameField, agentsUndo };
    for (const FieldGesture gesture : {FieldGesture::captionDrag, FieldGesture::typed}) {
        for (const Case step : {Case::personsUndo, Case::personsUndoOfTheField,
                                Case::personsUndoThenSameField, Case::agentsUndo}) {
            SCOPED_TRACE(::testing::Message() << "gesture " << static_cast<int>(gesture)
                                              << ", case " << static_cast<int>(step));
            DeviceFieldFixture fixture;
            ASSERT_TRUE(fixture.open());
            auto& model = fixture.workspace.model();
            auto& history = fixture.workspace.session->historyModel();
            // The step to undo turns device_a, or moves it along x.
            scene::SceneDeviceTransform turned = *model.canonicalTransform("device_a");
            if (step == Case::personsUndoOfTheField)
                turned.position.x = 0.2;
            else
                turned.rotation = {0, 0.6, 0, 0.8, {}};
            std::optional<bool> saved;
            model.commitTransform("device_a", turned, [&](bool succeeded) { saved = succeeded; });
            ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
            ASSERT_TRUE(
                testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
            fixture.controls.refresh();

            std::optional<support::Outcome<NavigateWorkspaceHistoryStepResult>> answer;
            if (step == Case::agentsUndo) {
                history.navigateForAutomation(
                    {kProjectID, fixture.workspace.session->documentStore().revision(),
                     "agent_step", scene::SceneOperationAuthor::automation,
                     WorkspaceHistoryStepDirection::undo},
                    [&](support::Outcome<NavigateWorkspaceHistoryStepResult> outcome) {
                        answer.emplace(std::move(outcome));
                    });
            } else {
                history.undo();
            }
            ASSERT_TRUE(history.isProcessing());
            fixture.begin(gesture);
            ASSERT_TRUE(model.hasLiveInteraction());
            ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
            if (step == Case::agentsUndo) {
                ASSERT_TRUE(answer && answer->succeeded());
            }
            EXPECT_TRUE(model.hasLiveInteraction()) << "the edit goes on over the undo";
            if (step == Case::personsUndoThenSameField)
                fixture.writeAndAdopt(OtherWrite::sameField);
            fixture.commit(gesture);
            ASSERT_TRUE(fixture.workspace.settle());
            const auto onDisk = fixture.workspace.devicesOnDisk();
            ASSERT_EQ(onDisk.size(), 2u);
            EXPECT_EQ(onDisk.front().transform.rotation.y, 0) << "the undone turn stays undone";
            EXPECT_EQ(onDisk.back().transform.scale.x, 2);
            if (step == Case::personsUndoThenSameField) {
                EXPECT_EQ(onDisk.front().transform.position.x, 0.7);
                ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
                EXPECT_EQ(model.failure()->message,
                          changedAlsoByFailure(WorkspaceOutsideWriter::unknown).message);
                continue;
            }
            // The caption drag adds 0.5 to where the field stood when it was pressed.
            const double began =
                step == Case::personsUndoOfTheField && gesture == FieldGesture::captionDrag ? 0.2
                                                                                            : 0;
            EXPECT_DOUBLE_EQ(onDisk.front().transform.position.x, began + 0.5)
                << "the field edit is saved";
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
    }
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// device_a at y -0.6 (Position Y shows "-6").
scene::SceneDeviceInstance loweredDevice() {
    scene::SceneDeviceInstance lowered = device("device_a", "mirel.phone.standard");
    lowered.transform.position.y = -0.6;
    return lowered;
}

// The device inspector on device_a while another program moves device_b five times a second,
// each write adopted as the window's synchronisation adopts one.
struct MovedAlongsideFixture {
    MovedAlongsideFixture()
        : workspace({loweredDevice(), device("device_b", "mirel.phone.standard", 1)}) {
        workspace.session->stopExternalSynchronization();
        mover.setInterval(200);
        QObject::connect(&mover, &QTimer::timeout, &mover, [this] {
            const std::int64_t revision = workspace.documentOnDisk().revision;
            ++writes;
            testing::writeDocumentOutside(
                workspace.library, kProjectID, [this](SceneDocument document) {
                    auto devices = scene::SceneDeviceProjection::devices(document);
                    devices.back().transform.position.x = 1 + 0.01 * writes;
                    return scene::SceneDeviceProjection::applying(devices, document);
                });
            testing::adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
            workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
            workspace.session->mutationQueue().noteOutsideWriteAdopted();
        });
    }

    bool open() {
        if (!workspace.settle())
            return false;
        workspace.model().select("device_a");
        section = std::make_unique<WorkspaceDeviceInspectorSection>(*workspace.devices, false);
        section->resize(380, 1400);
        section->show();
        section->activateWindow();
        if (!QTest::qWaitForWindowActive(section.get()))
            return false;
        mover.start();
        return true;
    }

    QLineEdit& box(WorkspaceDeviceTransformAxis axis) const {
        return section->selectedControls().positionField(axis)->box().textBox();
    }

    // The mover wrote twice more and the workspace saves nothing of its own.
    bool moverWroteAndSettled() {
        const int target = writes + 2;
        return testing::waitUntil([&] { return writes >= target; }) && workspace.settle();
    }

    scene::SceneDeviceTransform onDisk() const {
        return workspace.devicesOnDisk().front().transform;
    }

    testing::DevicesTestWorkspace workspace;
    std::unique_ptr<WorkspaceDeviceInspectorSection> section;
    QTimer mover;
    int writes = 0;
};

// Tab from Position X saves what was typed there and reaches Position Y with its whole text
// selected, also after the save X's value started disabled the fields and gave the focus back:
// the next keys replace Y's "-6" (never join it into "-69"), and Return saves exactly that.
TEST(DeviceFieldInteractionTest, TabSavesTheTypedValueAndTheNextFieldsKeysReplaceItsText) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    QLineEdit& x = fixture.box(WorkspaceDeviceTransformAxis::x);
    QLineEdit& y = fixture.box(WorkspaceDeviceTransformAxis::y);
    x.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    x.selectAll();
    QTest::keyClicks(&x, QStringLiteral("7.44"));
    QTest::keyClick(&x, Qt::Key_Tab);
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    ASSERT_TRUE(testing::waitUntil([&] { return y.hasFocus(); }));
    EXPECT_DOUBLE_EQ(fixture.onDisk().position.x, 0.744);
    EXPECT_EQ(y.selectedText(), y.text()) << "Y's whole text selected";
    QTest::keyClicks(&y, QStringLiteral("9"));
    QTest::keyClick(&y, Qt::Key_Return);
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    EXPECT_DOUBLE_EQ(fixture.onDisk().position.y, 0.9);
    EXPECT_DOUBLE_EQ(fixture.onDisk().position.x, 0.744);
    EXPECT_EQ(fixture.workspace.devicesOnDisk().back().transform.position.x,
              1 + 0.01 * fixture.writes)
        << "the mover's writes stand";
}

// A value typed into Position X, not confirmed, while another device's change saves (which
// disables the fields): nothing is saved and the text stays as typed; Return then saves it.
TEST(DeviceFieldInteractionTest, ADraftInADisabledFieldIsSavedOnlyOnReturn) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    auto& model = fixture.workspace.model();
    QLineEdit& x = fixture.box(WorkspaceDeviceTransformAxis::x);
    x.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    x.selectAll();
    QTest::keyClicks(&x, QStringLiteral("5"));

    scene::SceneDeviceTransform grown = *model.canonicalTransform("device_b");
    grown.scale = {2, 2, 2, {}};
    std::optional<bool> saved;
    model.commitTransform("device_b", grown, [&](bool succeeded) { saved = succeeded; });
    ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    EXPECT_EQ(fixture.onDisk().position.x, 0) << "nothing saved unasked";
    EXPECT_EQ(x.text(), QStringLiteral("5")) << "the typed text stays as typed";

    if (!x.hasFocus())
        x.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    QTest::keyClick(&x, Qt::Key_Return);
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    EXPECT_DOUBLE_EQ(fixture.onDisk().position.x, 0.5);
    EXPECT_EQ(fixture.workspace.devicesOnDisk().back().transform.scale.x, 2);
}

// Position X dragged by its caption (a press, moves each after another of the mover's adopted
// writes, a release) while another program moves device_b five times a second: the drag is one
// save and one undo step: Undo takes back the whole drag, device_a back where it was.
TEST(DeviceFieldInteractionTest, OneCaptionDragIsOneSaveAndOneUndoStepWhileAnotherWriterWrites) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    auto& session = *fixture.workspace.session;
    auto& history = session.historyModel();
    QLabel& caption = fixture.section->selectedControls()
                          .positionField(WorkspaceDeviceTransformAxis::x)
                          ->caption();
    const std::int64_t before = fixture.workspace.documentOnDisk().revision;
    const int writesBefore = fixture.writes;
    sendFieldTestMouse(caption, QEvent::MouseButtonPress, 100);
    for (int step = 1; step <= 4; ++step) {
        const int written = fixture.writes;
        ASSERT_TRUE(testing::waitUntil([&] { return fixture.writes > written; }));
        sendFieldTestMouse(caption, QEvent::MouseMove, 100 + 20 * step);
    }
    sendFieldTestMouse(caption, QEvent::MouseButtonRelease, 180);
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    fixture.mover.stop();
    ASSERT_TRUE(fixture.workspace.settle());
    const double dragged = fixture.onDisk().position.x;
    EXPECT_GT(dragged, 0.5);
    EXPECT_EQ(fixture.workspace.documentOnDisk().revision,
              before + (fixture.writes - writesBefore) + 1)
        << "one drag, one save";

    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
    ASSERT_TRUE(fixture.workspace.settle());
    EXPECT_EQ(fixture.onDisk().position.x, 0) << "one undo takes back the whole drag";
}

// A value typed into Position X, not confirmed, while another program changes device_a's model,
// which builds its controls again (and the mover writes on): the new Position X shows the typed
// text with the focus, nothing is saved or told, and Return saves exactly what was typed.
TEST(DeviceFieldInteractionTest, ADraftGoesOnInTheControlsBuiltAgainForItsDevice) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    auto& model = fixture.workspace.model();
    QPointer<QLineEdit> typed = &fixture.box(WorkspaceDeviceTransformAxis::x);
    typed->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return typed->hasFocus(); }));
    typed->selectAll();
    QTest::keyClicks(typed.data(), QStringLiteral("5"));

    const std::int64_t revision = fixture.workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(
        fixture.workspace.library, kProjectID, [](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            devices.front().deviceID = "mirel.phone.max";
            return scene::SceneDeviceProjection::applying(devices, document);
        });
    testing::adoptFromDisk(*fixture.workspace.session, fixture.workspace.library, kProjectID)();
    fixture.workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    fixture.workspace.session->mutationQueue().noteOutsideWriteAdopted();
    ASSERT_TRUE(testing::waitUntil([&] { return typed.isNull(); })) << "the controls built again";
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    QLineEdit& x = fixture.box(WorkspaceDeviceTransformAxis::x);
    EXPECT_EQ(x.text(), QStringLiteral("5")) << "the typed text goes on";
    EXPECT_TRUE(x.hasFocus());
    EXPECT_EQ(fixture.onDisk().position.x, 0) << "nothing saved by the rebuild";
    EXPECT_FALSE(model.failure()) << model.failure()->message;

    if (!x.hasFocus())
        x.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    QTest::keyClick(&x, Qt::Key_Return);
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    EXPECT_DOUBLE_EQ(fixture.onDisk().position.x, 0.5);
    EXPECT_EQ(fixture.workspace.devicesOnDisk().front().deviceID, "mirel.phone.max");
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A draft kept in Position X of device_a (another device's save disabled the fields) while the
// person selects device_b: the draft is never saved to device_b, whatever is pressed there next.
TEST(DeviceFieldInteractionTest, AKeptDraftNeverReachesTheDeviceSelectedNext) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    auto& model = fixture.workspace.model();
    QLineEdit& x = fixture.box(WorkspaceDeviceTransformAxis::x);
    x.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    x.selectAll();
    QTest::keyClicks(&x, QStringLiteral("5"));
    scene::SceneDeviceTransform grown = *model.canonicalTransform("device_b");
    grown.scale = {2, 2, 2, {}};
    std::optional<bool> saved;
    model.commitTransform("device_b", grown, [&](bool succeeded) { saved = succeeded; });
    ASSERT_TRUE(testing::waitUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(fixture.moverWroteAndSettled());

    model.select("device_b");
    ASSERT_TRUE(fixture.moverWroteAndSettled());
    QLineEdit& next = fixture.box(WorkspaceDeviceTransformAxis::x);
    next.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return next.hasFocus(); }));
    QTest::keyClick(&next, Qt::Key_Return);
    QTest::keyClick(&next, Qt::Key_Tab);
    fixture.mover.stop();
    ASSERT_TRUE(fixture.workspace.settle());
    EXPECT_NE(fixture.workspace.devicesOnDisk().back().transform.position.x, 0.5);
    EXPECT_EQ(fixture.onDisk().position.x, 0) << "nor to the device it was typed for, unasked";
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// The screen media dialog of device_b's row open while another program removes device_b (and
// the mover writes on): the dialog closes with the row that opened it, the person is told why,
// and nothing is imported.
TEST(DeviceFieldInteractionTest, AScreenMediaDialogClosesWithTheRowThatOpenedIt) {
    MovedAlongsideFixture fixture;
    ASSERT_TRUE(fixture.open());
    QPointer<WorkspaceDeviceRow> row;
    for (WorkspaceDeviceRow* each : fixture.section->rows())
        if (each->instanceID() == "device_b")
            row = each;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->mediaControls().addButton().isEnabled());
    const auto shownDialog = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    };
    QTest::mouseClick(&row->mediaControls().addButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return shownDialog() != nullptr; }));

    const std::int64_t revision = fixture.workspace.documentOnDisk().revision;
    testing::writeDocumentOutside(
        fixture.workspace.library, kProjectID, [](SceneDocument document) {
            auto devices = scene::SceneDeviceProjection::devices(document);
            devices.pop_back();
            return scene::SceneDeviceProjection::applying(devices, document);
        });
    testing::adoptFromDisk(*fixture.workspace.session, fixture.workspace.library, kProjectID)();
    fixture.workspace.session->editors().reloadAll(revision, /*afterOutsideWrite=*/true);
    fixture.workspace.session->mutationQueue().noteOutsideWriteAdopted();
    ASSERT_TRUE(testing::waitUntil([&] { return row.isNull(); }));
    EXPECT_TRUE(testing::waitUntil([&] { return shownDialog() == nullptr; }))
        << "the dialog outlived the row that opened it";
    if (QFileDialog* dialog = shownDialog())
        dialog->reject();
    auto& model = fixture.workspace.model();
    ASSERT_TRUE(testing::waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_EQ(model.failure()->message, dialogClosedFailure().message);
    fixture.mover.stop();
    ASSERT_TRUE(fixture.workspace.settle());
    EXPECT_EQ(fixture.workspace.devicesOnDisk().size(), 1u);
}

}  // namespace
}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// Another program of the same library moving device_b five times a second through a repository
// of its own, each write at the revision it reads; the workspace reads them as the app does.
class OutsideDeviceMover {
public:
    explicit OutsideDeviceMover(const repository::testing::RepositoryTestLibrary& library)
        : thread_([this, &library] {
              repository::FileProjectRepository writer(library.root());
              const scene::UpdateSceneDeviceTransformUseCase useCase(writer);
              for (int write = 1; write < 600 && !stop_; ++write) {
                  scene::SceneDeviceTransform transform;
                  transform.position.x = 1 + 0.01 * write;
                  try {
                      useCase.execute(
                          {kProjectID, library.documentOnDisk(kProjectID).revision,
                           "outside_" + support::makeLowercaseUUIDString(),
                           scene::SceneOperationAuthor::mcpClient, "device_b", transform},
                          {});
                      lastX_ = transform.position.x;
                      ++writes_;
                  } catch (...) {
                      // A revision another write took meanwhile: the next write reads again.
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~OutsideDeviceMover() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int writes() const { return writes_; }
    double lastX() const { return lastX_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::atomic<double> lastX_{1};
    std::thread thread_;
};

// Over a session that reads outside writes itself (as the app's does), Position X of device_a
// dragged by its caption while another program moves device_b five times a second, then Undo: the
// undo takes back the drag alone; every write of the other program, those made during the drag
// included, stands.
TEST(DeviceFieldInteractionTest, UndoAfterADragTakesBackOnlyTheDragWhileAnotherProgramWrites) {
    testing::DevicesTestWorkspace workspace(
        {testing::device("device_a", "mirel.phone.standard"),
         testing::device("device_b", "mirel.phone.standard", 1)});
    ASSERT_TRUE(workspace.settle());
    workspace.model().select("device_a");
    auto section = std::make_unique<WorkspaceDeviceInspectorSection>(*workspace.devices, false);
    section->resize(380, 1400);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(section.get()));
    auto& history = workspace.session->historyModel();
    const auto storeCaughtUp = [&] {
        return workspace.session->documentStore().revision() == workspace.documentOnDisk().revision;
    };

    OutsideDeviceMover mover(workspace.library);
    ASSERT_TRUE(testing::waitUntil([&] { return mover.writes() >= 2; }));
    QLabel& caption =
        section->selectedControls().positionField(WorkspaceDeviceTransformAxis::x)->caption();
    sendFieldTestMouse(caption, QEvent::MouseButtonPress, 100);
    for (int step = 1; step <= 4; ++step) {
        const int written = mover.writes();
        ASSERT_TRUE(testing::waitUntil([&] { return mover.writes() > written; }));
        sendFieldTestMouse(caption, QEvent::MouseMove, 100 + 20 * step);
    }
    sendFieldTestMouse(caption, QEvent::MouseButtonRelease, 180);
    const int writesAtRelease = mover.writes();
    ASSERT_TRUE(testing::waitUntil([&] { return mover.writes() >= writesAtRelease + 2; }));
    mover.stop();
    ASSERT_TRUE(testing::waitUntil([&] { return storeCaughtUp() && workspace.settle(); }));
    ASSERT_GT(workspace.devicesOnDisk().front().transform.position.x, 0.5) << "the drag saved";
    const double outsideX = mover.lastX();
    ASSERT_DOUBLE_EQ(workspace.devicesOnDisk().back().transform.position.x, outsideX);

    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    ASSERT_TRUE(history.state()->currentEntryID.starts_with("history_external_revision_"))
        << "the other program's writes are the newest steps";
    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] {
        return !history.isProcessing() && workspace.settle() &&
               workspace.devicesOnDisk().front().transform.position.x == 0;
    })) << "one undo takes back the whole drag";
    EXPECT_DOUBLE_EQ(workspace.devicesOnDisk().back().transform.position.x, outsideX)
        << "the undo took back the other program's writes";
    EXPECT_FALSE(history.failure().has_value()) << history.failure()->message;
}

}  // namespace
}  // namespace mirel::workspace

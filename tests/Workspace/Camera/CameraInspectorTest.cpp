/*
 * Drives the camera inspector's own widgets against a workspace whose project lies on disk, and
 * compares what the controls show, what the camera model holds and what was saved. An edit runs
 * from a control into the model as a preview or an open session, is saved when it ends, and is
 * counted by how far the revision on disk moved. Saving is asynchronous, so the tests wait for the
 * workspace to be idle before they read the disk. Fakes for the timeline and the drawing surface
 * let a test block editing or choose what lies under a point, and writes made outside the session
 * play another program changing the same project.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <chrono>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/Inspector/CameraFocusBlurSection.h"
#include "Mirel/Workspace/Camera/Inspector/CameraFocusTargetButton.h"
#include "Mirel/Workspace/Camera/Inspector/CameraHDRSection.h"
#include "Mirel/Workspace/Camera/Inspector/CameraLensEffectsSection.h"
#include "Mirel/Workspace/Camera/Inspector/CameraRotationControl.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"
#include "Mirel/Workspace/Camera/Inspector/CameraVectorFieldRow.h"
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraInspectorContent.h"
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraResetButton.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;
using testing::CameraTestWorkspace;
using testing::FakeCameraSurface;
using testing::FakeCameraTimeline;

// The fixture holds a workspace with fake surroundings. The page under test is built by each test,
// because the tests differ in timeline, in building it whole or in parts, and in whether they need
// a page at all.
class CameraInspectorTest : public ::testing::Test {
protected:
    // The two references reach into objects owned by the workspace's camera composition, so the
    // workspace must be constructed first. The surface is handed over in the body, where both it
    // and its owner object already exist.
    CameraInspectorTest()
        : model(workspace.camera->model()), picking(workspace.camera->focusPicking()) {
        workspace.camera->setInteractionSurface(&surface, &surfaceOwner);
    }

    // Without an argument the page gets a null timeline. The surface is passed as a function that
    // asks the composition when called, and that function captures the fixture, so the page must
    // not outlive the test that made it.
    std::unique_ptr<WorkspaceCameraInspectorContent> makeContent(
        WorkspaceCameraTimelineEditing* with = nullptr) {
        auto content = std::make_unique<WorkspaceCameraInspectorContent>(
            model, picking, with, [this] { return workspace.camera->interactionSurface(); });
        // The page is shown at a real size, because focus, typed keys and the mouse positions used
        // by some tests need visible, laid out widgets.
        content->resize(340, 2400);
        content->show();
        return content;
    }

    // One slider drag through the kit row: begin, moves, end.
    static void drag(widgets::WorkspaceInspectorSliderValueField& field,
                     std::initializer_list<double> values) {
        // The order matters: the opening call marks the values that follow as previews of one
        // edit, and the closing call is what saves them. A list of several values therefore still
        // gives one save.
        field.sliderEditingChanged(true);
        for (double value : values)
            field.sliderWrote(value);
        field.sliderEditingChanged(false);
    }

    // Returns false when the workspace does not become idle in time. Callers assert on it, since a
    // read of the disk before that point could still see the camera from before the edit.
    bool settle() {
        return testing::waitUntil([&] { return workspace.idle(); });
    }

    // Must stay the first member: the references below are bound to objects inside it during
    // construction, and members are initialised in the order of declaration.
    CameraTestWorkspace workspace;
    WorkspaceCameraModel& model;
    WorkspaceFocusPickingState& picking;
    FakeCameraSurface surface;
    // Passed along with the surface as its owner. Both are declared after the workspace and so are
    // destroyed before it.
    QObject surfaceOwner;
};

// Checks both halves of a drag: the model follows each value while nothing is saved, and the end
// of the drag saves the last value once.
TEST_F(CameraInspectorTest, SliderDragPreviewsEveryStepAndSavesOnceAtItsEnd) {
    auto content = makeContent();
    const std::int64_t before = workspace.revisionOnDisk();
    auto* contrast = content->lensEffects().field("workspace.camera.contrast");
    ASSERT_NE(contrast, nullptr);
    contrast->sliderEditingChanged(true);
    // Three values are written, but the revision may rise by one only. What the model and later
    // the disk must hold is the last value, 0.5.
    for (double value : {0.1, 0.234, 0.5})
        contrast->sliderWrote(value);
    EXPECT_DOUBLE_EQ(model.settings().imageAdjustments.contrast, 0.5);
    EXPECT_FALSE(model.isSavingCamera()) << "nothing is saved while dragging";
    contrast->sliderEditingChanged(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().imageAdjustments.contrast, 0.5);

    // The perspective row rescales the camera distance; the reset returns to the default.
    auto* perspective = content->lensEffects().field("workspace.camera.perspective");
    // Widening the view to 60 degrees also changes the stored distance: the camera's z on disk
    // must fall below the default z, though the row edits only the field of view.
    drag(*perspective, {60});
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().fieldOfViewDegrees, 60);
    EXPECT_LT(workspace.cameraOnDisk().rig.cameraLocalPosition.z,
              SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition.z);
    perspective->reset();
    ASSERT_TRUE(settle());
    // The comparison allows 1e-9 because the value may come back through a calculation instead of
    // being copied bit for bit.
    EXPECT_NEAR(workspace.cameraOnDisk().fieldOfViewDegrees,
                SceneCameraSettings::workspaceDefault().fieldOfViewDegrees, 1e-9);
    // Three edits were made, the contrast drag, the perspective drag and the reset, so the
    // revision is exactly three higher. A reset counts as a save of its own.
    EXPECT_EQ(workspace.revisionOnDisk(), before + 3);
}

// The contrast slider pressed, dragged across four adoptions of another program's writes of the
// canvas (five a second, read by the session as the app's does) and let go: one save and one
// undo step, which takes back the contrast alone; the other program's writes stand.
TEST_F(CameraInspectorTest, OneSliderDragIsOneSaveAndOneUndoStepWhileAnotherWriterWrites) {
    auto content = makeContent();
    auto* contrast = content->lensEffects().field("workspace.camera.contrast");
    ASSERT_NE(contrast, nullptr);
    auto& session = *workspace.session;
    const double contrastBefore = workspace.cameraOnDisk().imageAdjustments.contrast;
    // Each outside write gets a duration of its own, for example 9.03 for count 3, so the end of
    // the test can tell that the last write, and not an earlier one, is the one that stands.
    const auto durationOf = [](int count) { return 9 + 0.01 * count; };
    // Atomic because the writer's callback sets it while the test body goes on; it is read after
    // the writer has been stopped.
    std::atomic<int> lastWrite{-1};
    testing::OutsideWriteStream writer(std::chrono::milliseconds(200), [&](int count) {
        testing::writeDocumentOutside(workspace.library, "project_camera",
                                      [&](scene::SceneDocument document) {
                                          document.canvas.duration = durationOf(count);
                                          return document;
                                      });
        lastWrite = count;
        return true;
    });
    // Waits for a number of further revisions counted from the moment of the call: at revision 7,
    // asking for 2 waits for 9. The comparison is "at least", since several revisions may arrive
    // between two looks.
    const auto adoptedMore = [&](int writes) {
        const std::int64_t target = session.documentStore().revision() + writes;
        return testing::waitUntil([&] { return session.documentStore().revision() >= target; });
    };
    // Lets two writes be adopted first, so that the drag begins with the other program already at
    // work.
    ASSERT_TRUE(adoptedMore(2));
    auto& history = session.historyModel();
    // Counts the history entries that do not come from outside writes, told apart by their id
    // prefix. The outside writes go on adding entries, so a plain count of the history would not
    // show how many steps the drag made. Before the history has a state the count is 0.
    const auto personsSteps = [&] {
        const auto& state = history.state();
        return state ? std::count_if(state->entries.begin(), state->entries.end(),
                                     [](const auto& entry) {
                                         return !entry.id.starts_with("history_external_");
                                     })
                     : 0;
    };
    // The count taken next is the base for the check of one drag, one step, so the history must
    // not be in the middle of an update.
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing(); }));
    const auto stepsBefore = personsSteps();

    QWidget& track = contrast->slider().track();
    const double width = track.width();
    // Sends real mouse events to the slider's track, so the drag runs through the widget's own
    // handling and not through direct calls. On release the set of held buttons is empty, as Qt
    // reports it for the last button let go.
    const auto send = [&](QEvent::Type type, double x) {
        const QPointF local(x, track.height() / 2.0);
        QMouseEvent event(type, local, track.mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&track, &event);
    };
    send(QEvent::MouseButtonPress, width * 0.5);
    // The pointer goes from 0.5 of the width to 0.6, 0.7, 0.8 and 0.9, and waits for an adoption
    // before each move. The drag thus has to survive the canonical document changing under it four
    // times.
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(adoptedMore(1));
        send(QEvent::MouseMove, width * (0.5 + 0.1 * step));
    }
    send(QEvent::MouseButtonRelease, width * 0.9);
    // Read straight after the release, before later adoptions can touch the model, so it is the
    // value the person let go at.
    const double released = model.settings().imageAdjustments.contrast;
    // If the drag had ended on the stored contrast, the later checks of the save and the undo
    // would say nothing.
    ASSERT_NE(released, contrastBefore);
    // Keeps the writer going past the release, so that the drag's save also has to hold its ground
    // against outside writes.
    ASSERT_TRUE(adoptedMore(2));
    writer.stop();
    // Stopping the writer does not mean its last write has been adopted. The session's revision
    // must first equal the one on disk, and the workspace must be idle, before the two are
    // compared.
    ASSERT_TRUE(testing::waitUntil([&] {
        return session.documentStore().revision() == workspace.revisionOnDisk() && workspace.idle();
    }));
    const double dragged = workspace.cameraOnDisk().imageAdjustments.contrast;
    EXPECT_DOUBLE_EQ(dragged, released) << "the value let go at is saved";
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    EXPECT_EQ(personsSteps(), stepsBefore + 1) << "one drag, one save";

    history.undo();
    // The undo is finished when the contrast on disk is exactly the stored value from before the
    // drag. No tolerance is needed, because the same stored number is put back.
    ASSERT_TRUE(testing::waitUntil([&] {
        return !history.isProcessing() && workspace.idle() &&
               workspace.cameraOnDisk().imageAdjustments.contrast == contrastBefore;
    })) << "one undo takes back the whole drag";
    EXPECT_DOUBLE_EQ(workspace.library.documentOnDisk("project_camera").canvas.duration,
                     durationOf(lastWrite))
        << "the other program's writes stand";
}

// Covers the two mappings between what the vector rows show and what is stored: a factor of ten
// for the position, and a different order of axes for the rotation.
TEST_F(CameraInspectorTest, PositionRowShowsTenTimesTheStoredValueAndRotationRowBuildsWholeAngles) {
    auto content = makeContent();
    CameraVectorFieldRow& position = content->positionRow();
    // Field 2 is the depth. It shows the stored z times 10, so a stored 1.2 would read as 12.
    EXPECT_DOUBLE_EQ(position.field(2).value(),
                     SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition.z * 10);
    // Typing 12 into the horizontal field stores 1.2.
    QApplication::setActiveWindow(content.get());
    // Typed keys need the box to hold the focus, and focus needs an active window, hence the
    // activation before and the wait after. Selecting the text first makes "12" replace the old
    // number instead of being added to it.
    QLineEdit& box = position.field(0).textBox();
    box.setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
    box.selectAll();
    QTest::keyClicks(&box, "12");
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.x, 1.2);
    EXPECT_TRUE(box.hasFocus()) << "Return ends the edit, the focus stays in the field";

    // The pitch field (middle) edits x; y and z come from the session's start, not from a
    // preview shown before it.
    CameraEulerFieldRow& rotation = content->rotationRow();
    // Fields are numbered from left to right and components by axis: field 0 edits y, field 1
    // edits x and field 2 edits z. A caller that takes the field index for the axis would turn the
    // camera about the wrong one.
    ASSERT_EQ(rotation.component(0), 1);
    ASSERT_EQ(rotation.component(1), 0);
    ASSERT_EQ(rotation.component(2), 2);
    model.preview([](SceneCameraSettings& s) { s.rig.orbitRotationDegrees.y = 99; });
    auto& pitch = rotation.field(1);
    // One accessibility step makes a complete edit without any typing: it raises the pitch by 1
    // and is saved, which is why the test only has to wait for the workspace to settle.
    pitch.accessibleAdjust(+1);
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.orbitRotationDegrees.x, 1);
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.orbitRotationDegrees.y, 99);
}

// Typing in a field opens the camera's inspector session; every way the typing ends without a
// value closes it, so nothing is left open that would hold the history back: Escape, and a text
// that reads as no number committed by Return or by the focus leaving.
TEST_F(CameraInspectorTest, TypingEndedWithoutAValueLeavesNoSessionOpen) {
    enum class End { escape, unreadableByReturn, unreadableByFocusOut };
    auto content = makeContent();
    QApplication::setActiveWindow(content.get());
    QLineEdit& box = content->positionRow().field(0).textBox();
    QLineEdit& other = content->positionRow().field(1).textBox();
    const std::int64_t before = workspace.revisionOnDisk();
    for (const End end : {End::escape, End::unreadableByReturn, End::unreadableByFocusOut}) {
        SCOPED_TRACE(static_cast<int>(end));
        box.setFocus();
        ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
        box.selectAll();
        // For Escape the box holds a valid 7, so a missing save is due to the key and not to the
        // text. For the other two endings it holds a lone minus sign, which is no number.
        QTest::keyClicks(&box, end == End::escape ? "7" : "-");
        // Makes sure the typing did open a session; otherwise the checks after each ending would
        // pass without anything having been closed.
        ASSERT_TRUE(model.hasLiveInteraction());
        if (end == End::escape)
            QTest::keyClick(&box, Qt::Key_Escape);
        else if (end == End::unreadableByReturn)
            QTest::keyClick(&box, Qt::Key_Return);
        else {
            // The other box is given the focus but no keys, so it opens no session of its own.
            other.setFocus();
            ASSERT_TRUE(testing::waitUntil([&] { return other.hasFocus(); }));
        }
        ASSERT_TRUE(settle());
        EXPECT_FALSE(model.hasLiveInteraction());
        EXPECT_FALSE(model.inspectorEditSession().has_value());
    }
    // One comparison covers all three endings: not one of them may have moved the revision.
    EXPECT_EQ(workspace.revisionOnDisk(), before);
}

// A switch has no drag to wait for, so its click saves straight away and its detail rows appear in
// the same call. The last part checks that a switch falls back when the model refuses the change.
TEST_F(CameraInspectorTest, SwitchesShowTheirDetailsAndCommitAtOnce) {
    auto content = makeContent();
    CameraHDRSection& hdr = content->lensEffects().hdrSection();
    EXPECT_FALSE(hdr.showsDetails());
    EXPECT_FALSE(content->lensEffects().showsMotionBlurIntensity());
    hdr.enabledRow().toggle().click();
    // Checked without waiting: the details follow the model's new value, not the finished save.
    EXPECT_TRUE(hdr.showsDetails());
    EXPECT_TRUE(model.isSavingCamera()) << "a switch commits at once";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(workspace.cameraOnDisk().lensEffects.hdr.enabled);

    // The gray reset is disabled at 0.18 and writes 0.18 in one edit otherwise.
    EXPECT_TRUE(hdr.grayField().isResetDisabled());
    // Moves the gray off 0.18, which enables the reset. The revision for the count is taken after
    // this drag has settled, so that the one further save is the reset's.
    drag(hdr.grayField(), {0.5});
    ASSERT_TRUE(settle());
    const std::int64_t before = workspace.revisionOnDisk();
    hdr.grayField().reset();
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().lensEffects.hdr.averageGray, 0.18);
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);

    // With no edit target the motion blur switch changes nothing.
    model.configureTimelineRouting(
        nullptr, [] { return std::nullopt; }, nullptr);
    content->lensEffects().motionBlurRow().toggle().click();
    EXPECT_FALSE(model.settings().lensEffects.motionBlur.enabled);
    // The click flipped the toggle, but the model kept the value, so the row must go back to off.
    // Otherwise the switch would show a setting the camera does not have.
    EXPECT_FALSE(content->lensEffects().motionBlurRow().isOn());
    EXPECT_FALSE(content->lensEffects().showsMotionBlurIntensity());
}

// Built in parts, the page's later parts show the camera and the availability as they are when
// each is built, and the page ends with the controls of one built at once, in its order.
TEST_F(CameraInspectorTest, APageBuiltInPartsShowsWhatChangedBeforeEachPartAsOneBuiltAtOnce) {
    // Declared before the pages that point to it, so it is destroyed after them.
    FakeCameraTimeline timeline;
    const auto surfaceOf = [this] { return workspace.camera->interactionSurface(); };
    WorkspaceCameraInspectorContent parted(model, picking, &timeline, surfaceOf, nullptr,
                                           WorkspaceCameraInspectorContent::Build::inParts);
    // The constructor in parts leaves two parts to build. The caller has to ask for each of them,
    // and the lens effects are not there after the first.
    EXPECT_EQ(parted.contentPartsLeft(), 2u);
    parted.buildNextContentPart();
    EXPECT_EQ(parted.contentPartsLeft(), 1u);
    // Before the lens effects exist the timeline turns busy and the contrast changes.
    timeline.availability = WorkspaceCameraEditAvailability::timelineBusy;
    // Setting the fake's availability tells nobody; the notification is what makes the listeners
    // read it again.
    timeline.notify();
    model.preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
    parted.buildNextContentPart();
    // One part was left, so this call is one more than needed. The count must still read 0
    // afterwards.
    parted.buildNextContentPart();
    EXPECT_EQ(parted.contentPartsLeft(), 0u);
    // The lens effects did not exist when the timeline reported busy, so their gate can be closed
    // only if the new part asks for the current state as it is built.
    EXPECT_FALSE(parted.lensEffectsGate().acceptsInput());
    EXPECT_FALSE(parted.transformGate().acceptsInput());
    EXPECT_DOUBLE_EQ(parted.lensEffects().field("workspace.camera.contrast")->value(), 0.4);

    WorkspaceCameraInspectorContent whole(model, picking, &timeline, surfaceOf);
    EXPECT_EQ(whole.contentPartsLeft(), 0u);
    // Lists the class names of the widgets in a layout from top to bottom. An item that holds no
    // widget is listed as "stretch", so the spacing takes part in the comparison as well.
    const auto column = [](const QWidget& content) {
        std::vector<std::string> rows;
        QLayout* layout = content.layout();
        for (int index = 0; index < layout->count(); ++index) {
            const QWidget* widget = layout->itemAt(index)->widget();
            rows.push_back(widget != nullptr ? widget->metaObject()->className() : "stretch");
        }
        return rows;
    };
    EXPECT_EQ(column(parted), column(whole));
    // The column sees only the top level. Comparing the number of all descendants also catches a
    // control that is missing or doubled inside a row.
    EXPECT_EQ(parted.findChildren<QWidget*>().size(), whole.findChildren<QWidget*>().size());
}

// An outside write adopted while a page is half built shows in the parts built after it; a
// half-built page that goes (its window closed while it was put together) is gone from the
// camera, the timeline and the focus picking, which go on changing.
TEST_F(CameraInspectorTest, APageBuiltInPartsShowsAnAdoptedWriteAndGoesHalfBuilt) {
    FakeCameraTimeline timeline;
    const auto surfaceOf = [this] { return workspace.camera->interactionSurface(); };
    const auto parted = [&] {
        return std::make_unique<WorkspaceCameraInspectorContent>(
            model, picking, &timeline, surfaceOf, nullptr,
            WorkspaceCameraInspectorContent::Build::inParts);
    };
    auto page = parted();
    // Two pages are in the making at once: this one gets a single part and is then destroyed,
    // while the other is finished and must go on following the camera.
    auto half = parted();
    half->buildNextContentPart();
    SceneCameraSettings adopted = model.settings();
    adopted.lensEffects.focusBlur.enabled = true;
    adopted.imageAdjustments.contrast = 0.7;
    // Presents a changed camera the way an adopted write arrives, with a switch and a number, so
    // that both a section's visibility and a field's value are checked in the parts built
    // afterwards.
    model.presentCanonicalCamera(adopted);
    page->buildNextContentPart();
    page->buildNextContentPart();
    EXPECT_TRUE(page->lensEffects().focusBlurSection().showsDetails());
    EXPECT_DOUBLE_EQ(page->lensEffects().field("workspace.camera.contrast")->value(), 0.7);

    // From here the camera, the timeline, the picking state and the language change in turn. Had
    // the destroyed page stayed connected to one of them, the change would call into freed memory.
    half.reset();
    adopted.imageAdjustments.contrast = 0.2;
    model.presentCanonicalCamera(adopted);
    timeline.availability = WorkspaceCameraEditAvailability::timelineBusy;
    timeline.notify();
    picking.setShowsHelp(true);
    // The language is shared by the whole process, so it is set back to English before the test
    // ends.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_DOUBLE_EQ(page->lensEffects().field("workspace.camera.contrast")->value(), 0.2);
    EXPECT_FALSE(page->lensEffectsGate().acceptsInput());
}

// Separates two ways of blocking. Data the inspector cannot edit disables the content and shows a
// notice, while a busy timeline leaves the content enabled and only stops the input, so nothing
// turns gray during a short save.
TEST_F(CameraInspectorTest, AvailabilityGatesTheTransformAndLensEffects) {
    FakeCameraTimeline timeline;
    auto content = makeContent(&timeline);
    struct Case {
        WorkspaceCameraEditAvailability availability;
        bool notice;
        bool enabled;
        bool acceptsInput;
        bool hint;
    };
    // The cases run one after the other on the same page. Ending with the available state shows
    // that the gates open again and the hint goes away.
    const Case cases[] = {
        {WorkspaceCameraEditAvailability::unsupportedAnimationData, true, false, false, true},
        {WorkspaceCameraEditAvailability::timelineBusy, false, true, false, true},
        {WorkspaceCameraEditAvailability::available, false, true, true, false},
    };
    for (const Case& c : cases) {
        timeline.availability = c.availability;
        timeline.notify();
        SCOPED_TRACE(static_cast<int>(c.availability));
        EXPECT_EQ(content->showsUnsupportedNotice(), c.notice);
        EXPECT_EQ(content->transformGate().content()->isEnabled(), c.enabled);
        EXPECT_EQ(content->transformGate().acceptsInput(), c.acceptsInput);
        EXPECT_EQ(content->transformGate().hint().has_value(), c.hint);
        EXPECT_EQ(content->lensEffectsGate().acceptsInput(), c.acceptsInput);
        EXPECT_EQ(content->lensEffects().focusBlurSection().isEndpointEditingEnabled(), c.enabled);
        for (auto* gate : content->lensEffects().gates())
            EXPECT_EQ(gate->content()->isEnabled(), c.enabled);
    }
    // A blocked block swallows the click: the switch under the shield does not flip.
    timeline.availability = WorkspaceCameraEditAvailability::timelineBusy;
    timeline.notify();
    QWidget& toggle = content->lensEffects().motionBlurRow().toggle();
    // The click goes to whichever widget lies on top at the toggle's centre. Sent to the toggle
    // itself, it would pass by the shield and not test the block.
    QTest::mouseClick(
        content->window()->childAt(toggle.mapTo(content->window(), toggle.rect().center())),
        Qt::LeftButton);
    EXPECT_FALSE(model.settings().lensEffects.motionBlur.enabled);
}

// Keys typed into a camera field while the timeline saves (the camera's block closed) are the
// field's: Space starts no playback, Ctrl+Z undoes nothing of the project, and once the block opens
// each key reaches the field, so that the typed value and its Return save as typed there.
TEST_F(CameraInspectorTest, KeysTypedIntoAFieldWhileTheTimelineSavesReachItOnceItIsFree) {
    FakeCameraTimeline timeline;
    auto content = makeContent(&timeline);
    int plays = 0;
    int undos = 0;
    // These two actions stand in for the application's shortcuts. They would fire on Space and
    // Ctrl+Z if the closed gate let those keys go on to the shortcut handling.
    QAction play(content.get());
    play.setShortcut(QKeySequence(Qt::Key_Space));
    QObject::connect(&play, &QAction::triggered, &play, [&] { ++plays; });
    QAction undo(content.get());
    undo.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    QObject::connect(&undo, &QAction::triggered, &undo, [&] { ++undos; });
    content->addActions({&play, &undo});
    QApplication::setActiveWindow(content.get());
    // The window has to be active before keys sent to it can reach its focus widget or its
    // shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(content.get()));
    QLineEdit& box = content->positionRow().field(0).textBox();
    box.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
    box.selectAll();
    // This key arrives while the block is still open, so the box holds "1" when it closes.
    QTest::keyClicks(&box, "1");

    timeline.availability = WorkspaceCameraEditAvailability::timelineBusy;
    timeline.notify();
    ASSERT_FALSE(content->transformGate().acceptsInput());
    EXPECT_EQ(QApplication::focusWidget(), &content->transformGate()) << "it holds the focus";
    QWindow* window = content->windowHandle();
    // The keys are sent to the window and not to the box, so that Qt routes them as it would real
    // ones, shortcuts included. Ctrl+A comes before 1 and 2, so a replay in order leaves "12"
    // whatever the earlier keys did; were Ctrl+A lost, the first "1" could remain in front.
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_1);
    QTest::keyClick(window, Qt::Key_2);
    QTest::keyClick(window, Qt::Key_Return);
    // Gives anything queued by the keys a chance to run, so the following checks do not pass
    // merely because it came too early.
    QApplication::processEvents();
    EXPECT_EQ(box.text(), QStringLiteral("1"))
        << "the field takes no key while the block is closed";
    EXPECT_EQ(plays, 0) << "Space started no playback";
    EXPECT_EQ(undos, 0) << "Ctrl+Z undid nothing of the project";

    timeline.availability = WorkspaceCameraEditAvailability::available;
    timeline.notify();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(box.hasFocus());
    // The shown 12 is stored as 1.2, a tenth. That it is saved at all shows that Return was
    // replayed too, after the digits.
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.x, 1.2)
        << "the keys were the field's: 12 typed over all of it and Return saved";
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(undos, 0);
}

// Follows the focus targets through picking: the custom target starts it, the centre target ends
// it, with or without something under the centre.
TEST_F(CameraInspectorTest, FocusTargetsStartAndEndPicking) {
    auto content = makeContent();
    CameraFocusBlurSection& focus = content->lensEffects().focusBlurSection();
    EXPECT_FALSE(focus.showsDetails());
    focus.enabledRow().toggle().click();
    ASSERT_TRUE(focus.showsDetails());
    EXPECT_TRUE(focus.centerButton().isSelected());

    focus.customButton().click();
    EXPECT_TRUE(picking.isPresented());
    EXPECT_EQ(model.settings().lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::custom);
    EXPECT_TRUE(focus.customButton().isSelected());

    // The centre target focuses on what lies in the middle of the canvas, clamped.
    surface.hit = 0.004;
    focus.centerButton().click();
    EXPECT_FALSE(picking.isPresented());
    // Only the centre button asks the surface; the click on the custom button before it made no
    // hit test. The point asked for is the middle of the canvas.
    ASSERT_EQ(surface.hitTests.size(), 1u);
    EXPECT_EQ(surface.hitTests.front(), QPointF(400, 300));
    EXPECT_EQ(model.settings().lensEffects.focusBlur.focusDistance, 0.01);
    EXPECT_EQ(model.settings().lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::center);
    // Nothing under the centre: the target stays, picking still ends.
    focus.customButton().click();
    // An empty hit means there is nothing at that point. There is then no distance to focus on, so
    // both the target and the old distance must stay as they were.
    surface.hit.reset();
    const double distance = model.settings().lensEffects.focusBlur.focusDistance;
    focus.centerButton().click();
    EXPECT_FALSE(picking.isPresented());
    EXPECT_EQ(model.settings().lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::custom);
    EXPECT_EQ(model.settings().lensEffects.focusBlur.focusDistance, distance);

    // Dismissed help stays hidden; endpoint editing off makes the targets do nothing.
    picking.setShowsHelp(false);
    EXPECT_FALSE(focus.showsHelpPanel());
    focus.setEndpointEditing(false, "workspace.camera.timeline.unsupported");
    // With endpoint editing off the button is disabled, and Qt's click() does nothing on a
    // disabled button, so picking does not start.
    focus.customButton().click();
    EXPECT_FALSE(picking.isPresented());
    EXPECT_FALSE(focus.customButton().isEnabled());
    // Lets the saves started by the clicks finish before the workspace is torn down.
    ASSERT_TRUE(settle());
}

// A focus target below the inspector's fold is read as not showing; scrolled into view it shows.
TEST_F(CameraInspectorTest, FocusTargetsScrolledOutOfViewAreOffscreen) {
    // Installed before the first interface is asked for, because Qt keeps the interface it has
    // once created for an object.
    widgets::installWidgetsAccessibility();
    QScrollArea area;
    area.resize(340, 300);
    auto content = makeContent();
    CameraFocusBlurSection& focus = content->lensEffects().focusBlurSection();
    focus.enabledRow().toggle().click();
    ASSERT_TRUE(focus.showsDetails());
    // The scroll area takes ownership of the page, so the unique pointer has to give it up here;
    // otherwise the page would be deleted twice.
    area.setWidget(content.release());
    area.show();
    QAbstractButton& target = focus.centerButton();
    ASSERT_TRUE(testing::waitUntil([&] { return target.isVisible(); }));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&target);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), target.text());

    area.verticalScrollBar()->setValue(0);
    // A precondition: with the area scrolled to the top, the button must really begin below the
    // visible height. If it fitted, the check for offscreen would have nothing to find.
    ASSERT_GT(target.mapTo(area.widget(), QPoint()).y(), area.viewport()->height());
    EXPECT_TRUE(element->state().offscreen);
    // The same interface is asked again after the scroll, so its state has to be worked out on
    // each call and not remembered.
    area.ensureWidgetVisible(&target);
    EXPECT_FALSE(element->state().offscreen);
}

// The reset button is built on its own, without a page, and must do two things with one click: end
// a running pick and save the default camera.
TEST_F(CameraInspectorTest, ResetButtonEndsPickingAndResetsTheCamera) {
    FakeCameraTimeline timeline;
    WorkspaceCameraResetButton reset(model, picking, &timeline);
    // Saves a contrast of 0.4 first, so that the reset has something to take back. A preview alone
    // would not reach the disk.
    model.preview([](SceneCameraSettings& s) { s.imageAdjustments.contrast = 0.4; });
    model.commit(nullptr);
    ASSERT_TRUE(settle());
    picking.setPresented(true);
    reset.button().click();
    EXPECT_FALSE(picking.isPresented());
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.cameraOnDisk().imageAdjustments.contrast, 0);

    timeline.availability = WorkspaceCameraEditAvailability::timelineBusy;
    timeline.notify();
    // The same difference as in the page: while the timeline is busy the button looks usable but
    // its gate takes no input, and with unsupported data it is disabled.
    EXPECT_TRUE(reset.button().isEnabled());
    EXPECT_FALSE(reset.gate().acceptsInput());
    timeline.availability = WorkspaceCameraEditAvailability::unsupportedAnimationData;
    timeline.notify();
    EXPECT_FALSE(reset.button().isEnabled());
}

// A rotation command must not overtake a value still being typed. The pad takes the focus from the
// field, which ends the edit, and issues its command afterwards.
TEST_F(CameraInspectorTest, RotationPadDefersItsCommandWhileAFieldIsEdited) {
    auto content = makeContent();
    std::vector<scene::SceneCameraRotationCommand> issued;
    // The pad only reports commands, so a list is enough to observe it. The list is declared
    // first, because the pad's callback refers to it.
    CameraRotationControl pad([&](scene::SceneCameraRotationCommand c) { issued.push_back(c); });
    ASSERT_EQ(pad.buttons().size(), 7u);
    pad.buttons()[2]->click();  // pitch row, left button
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued.back(), scene::SceneCameraRotationCommand::pitchDown);

    QApplication::setActiveWindow(content.get());
    QLineEdit& box = content->positionRow().field(0).textBox();
    box.setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
    QTest::keyClicks(&box, "7");
    // A programmatic click does not move the focus by itself, so the box losing it is the pad's
    // doing. The command is still missing right after the click and arrives once the event loop
    // runs.
    pad.buttons()[6]->click();  // reset
    EXPECT_EQ(issued.size(), 1u) << "the command waits for the field's commit";
    EXPECT_FALSE(box.hasFocus());
    ASSERT_TRUE(testing::waitUntil([&] { return issued.size() == 2; }));
    EXPECT_EQ(issued.back(), scene::SceneCameraRotationCommand::reset);

    // The text is made anew with the default locale on each call, so the same pad shows a decimal
    // comma and then a point. The default locale belongs to the process and is left at English.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(pad.stepText(), QStringLiteral("22,5°"));
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(pad.stepText(), QStringLiteral("22.5°"));
    ASSERT_TRUE(settle());
}

// Another program sets the camera's horizontal position to 0.3 (what the position row's first
// field edits) or its saturation (another field); the package watch adopts it.
void writeCameraPositionOutside(CameraTestWorkspace& workspace, bool sameField) {
    // Noted before the write, so that the wait below can tell the adopted revision from the one
    // before it.
    const std::int64_t stored = workspace.session->documentStore().revision();
    testing::writeDocumentOutside(
        workspace.library, "project_camera", [sameField](scene::SceneDocument document) {
            // The camera is read out of the current document, changed in one value and put back
            // into that document, so everything else in it stays as it was.
            auto camera = scene::SceneCameraProjection::settings(document);
            if (sameField)
                camera.rig.cameraLocalPosition.x = 0.3;
            else
                camera.imageAdjustments.saturation = 0.25;
            return scene::SceneCameraProjection::applying(camera, document);
        });
    // The camera model took it in: an open session keeps it to show once it ends.
    const auto& model = workspace.camera->model();
    // While a session is open the model shows the typed value and cannot equal the disk, so the
    // wait looks for the camera kept for later instead. A failed assertion leaves only this
    // helper; the test that called it goes on.
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.session->documentStore().revision() > stored &&
               (model.inspectorEditSession() ? model.inspectorEditSession()->restore.has_value()
                                             : model.settings() == workspace.cameraOnDisk());
    }));
}

// Typing in the horizontal position box opens the camera's inspector session at the first key;
// Escape ends it without saving, also after another program's write was adopted meanwhile, and
// the box and the model show what the project holds.
TEST_F(CameraInspectorTest, EscapeInATypedBoxEndsTheSessionAndShowsTheProjectsValue) {
    auto content = makeContent();
    QApplication::setActiveWindow(content.get());
    QLineEdit& box = content->positionRow().field(0).textBox();
    // The rounds share one page and one project, so what an earlier round wrote is still there:
    // after the second round x is 0.3 and the box reads 3, also in the third.
    for (const int outside : {0, 1, 2}) {
        SCOPED_TRACE(outside == 0 ? "nothing written" : outside == 1 ? "x written" : "saturation");
        ASSERT_TRUE(settle());
        box.setFocus();
        ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
        box.selectAll();
        QTest::keyClicks(&box, "12");
        EXPECT_TRUE(model.inspectorEditSession().has_value());
        if (outside > 0)
            writeCameraPositionOutside(workspace, outside == 1);
        // Taken after the outside write, which raises the revision itself. Any further rise could
        // only come from Escape.
        const std::int64_t revision = workspace.revisionOnDisk();
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_FALSE(model.inspectorEditSession().has_value()) << "Escape leaves the session open";
        EXPECT_FALSE(model.hasLiveInteraction());
        ASSERT_TRUE(settle());
        EXPECT_EQ(workspace.revisionOnDisk(), revision) << "Escape saves nothing";
        EXPECT_EQ(model.settings(), workspace.cameraOnDisk());
        EXPECT_DOUBLE_EQ(content->positionRow().field(0).value(),
                         workspace.cameraOnDisk().rig.cameraLocalPosition.x * 10);
        // The text is checked as well as the value, since the box could keep the typed "12" while
        // the field behind it had already gone back.
        EXPECT_EQ(box.text(), content->positionRow().field(0).numberFormat().format(
                                  workspace.cameraOnDisk().rig.cameraLocalPosition.x * 10));
        EXPECT_FALSE(model.failure());
        // Drops the focus, so that the next round's setFocus is a real change of focus and begins
        // a new edit.
        box.clearFocus();
    }
}

// The horizontal position typed and left by Tab (its session saved), then the vertical one typed
// while another program's write of the horizontal position is adopted, and Escape there: the
// horizontal position typed stays saved unless the other program's came after it, the vertical
// one is not saved, no session stays open, and the row shows what the project holds.
TEST_F(CameraInspectorTest, EscapeInTheNextBoxEndsOnlyItsOwnTypedSession) {
    auto content = makeContent();
    QApplication::setActiveWindow(content.get());
    QLineEdit& x = content->positionRow().field(0).textBox();
    QLineEdit& y = content->positionRow().field(1).textBox();
    ASSERT_TRUE(settle());
    const SceneCameraSettings before = workspace.cameraOnDisk();
    x.setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return x.hasFocus(); }));
    x.selectAll();
    QTest::keyClicks(&x, "12");
    // Tab does two things here: it commits the 12 as a save of 1.2 and moves the focus to the
    // vertical box, whose typing then opens a second session.
    QTest::keyClick(&x, Qt::Key_Tab);
    ASSERT_TRUE(testing::waitUntil([&] { return y.hasFocus(); }));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.x, 1.2);
    y.selectAll();
    QTest::keyClicks(&y, "7");
    EXPECT_TRUE(model.inspectorEditSession().has_value());
    // Replaces the saved 1.2 with 0.3 while the vertical box is being typed in. Escape must not
    // bring back the camera as it was when that session began, or this write would be lost from
    // view.
    writeCameraPositionOutside(workspace, true);
    const std::int64_t adopted = workspace.revisionOnDisk();
    QTest::keyClick(&y, Qt::Key_Escape);
    EXPECT_FALSE(model.hasLiveInteraction());
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), adopted) << "Escape saved something";
    const SceneCameraSettings onDisk = workspace.cameraOnDisk();
    EXPECT_DOUBLE_EQ(onDisk.rig.cameraLocalPosition.x, 0.3);
    EXPECT_DOUBLE_EQ(onDisk.rig.cameraLocalPosition.y, before.rig.cameraLocalPosition.y);
    EXPECT_EQ(model.settings(), onDisk);
    // The stored 0.3 is shown as 3, although the horizontal box was not the one being edited when
    // the write came in.
    EXPECT_DOUBLE_EQ(content->positionRow().field(0).value(), 3);
    EXPECT_EQ(y.text(), content->positionRow().field(1).numberFormat().format(
                            onDisk.rig.cameraLocalPosition.y * 10));
    EXPECT_FALSE(model.failure());
}

// A scrub of the horizontal position held across another program's write, then taken back to the
// value it began on and let go: the session is open for the whole scrub, nothing of it is saved,
// and the model and the row show what the project holds (the other program's position or
// saturation), not the camera the scrub began on.
TEST_F(CameraInspectorTest, AScrubTakenBackAfterAnAdoptionShowsWhatTheProjectHolds) {
    for (const bool sameField : {true, false}) {
        SCOPED_TRACE(sameField ? "x written" : "saturation written");
        auto content = makeContent();
        ASSERT_TRUE(settle());
        widgets::WorkspaceInspectorValueField& field = content->positionRow().field(0);
        const double began = field.value();
        // The offset is measured from where the scrub began and not from the last move. That is
        // why an offset of zero, sent further down, takes the value back to its start.
        Q_EMIT field.scrubber().dragChanged(QSizeF(40, 0));
        EXPECT_TRUE(model.hasLiveInteraction());
        EXPECT_NE(field.value(), began);
        writeCameraPositionOutside(workspace, sameField);
        EXPECT_TRUE(model.hasLiveInteraction()) << "the scrub stays open across the adoption";
        // Taken while the scrub is still open and after the outside write, so it is the revision
        // that must remain once the scrub ends.
        const std::int64_t adopted = workspace.revisionOnDisk();
        Q_EMIT field.scrubber().dragChanged(QSizeF(0, 0));
        Q_EMIT field.scrubber().dragEnded(QSizeF(0, 0));
        EXPECT_FALSE(model.hasLiveInteraction());
        ASSERT_TRUE(settle());
        const SceneCameraSettings onDisk = workspace.cameraOnDisk();
        EXPECT_EQ(workspace.revisionOnDisk(), adopted) << "a scrub taken back saves nothing";
        EXPECT_EQ(model.settings(), onDisk) << "the model shows the camera the scrub began on";
        EXPECT_DOUBLE_EQ(field.value(), onDisk.rig.cameraLocalPosition.x * 10);
        // In the first round x is the 0.3 written from outside. The second round begins on that
        // value, shown as 3, and writes only the saturation, so began / 10 gives 0.3 again.
        EXPECT_DOUBLE_EQ(onDisk.rig.cameraLocalPosition.x, sameField ? 0.3 : began / 10);
        EXPECT_FALSE(model.failure());
    }
}

// The frame clock costs work on every tick, so it must run while a rotation animates and stop with
// it. The whole burst counts as one edit.
TEST_F(CameraInspectorTest, CompositionRunsTheRotationClockOnlyDuringABurst) {
    const std::int64_t before = workspace.revisionOnDisk();
    EXPECT_FALSE(workspace.camera->isFrameClockRunning());
    // The command starts an animation and returns at once, so the clock can be seen running before
    // the event loop has moved the camera.
    ASSERT_TRUE(model.applyRotationCommand(scene::SceneCameraRotationCommand::yawLeft, false));
    EXPECT_TRUE(workspace.camera->isFrameClockRunning());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.isRotationAnimating(); }));
    EXPECT_FALSE(workspace.camera->isFrameClockRunning());
    ASSERT_TRUE(settle());
    // The steps of the animation are previews. One save is made for the burst, and it holds the
    // full turn of 22.5 degrees about y.
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().rig.orbitRotationDegrees.y, 22.5);
}

}  // namespace
}  // namespace mirel::workspace

/*
 * Tests the inspector's controls as their owner and as assistive technologies meet them: sliders,
 * value fields, scrubbers, pills, groups and labels. Mouse and key events are sent straight to the
 * widgets, so a test can stop in the middle of a drag. Value controls report an edit as a session
 * that begins, previews values and commits; a recorder writes those calls down as text, and tests
 * compare the whole sequence. The controls sit in one window held by the fixture. Tests that
 * change the locale or the language put it back themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/ElidedLabel.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/MediaFileDialogFilters.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorChildGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"
#include "Mirel/Widgets/WorkspaceInspectorNumberFormat.h"
#include "Mirel/Widgets/WorkspaceInspectorResetButton.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Widgets/WorkspaceRelativeSliderThumbControl.h"
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A move names no changed button. The buttons argument is what is held after the event, so a
// release passes none.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at one point, visits the others in order and releases at the last one, or where it
// pressed if there were no moves. With release false the drag stays open, so that a test can
// cancel, reset or disable the control during it.
void drag(QWidget* widget, QPointF from, const std::vector<QPointF>& moves, bool release = true) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (const QPointF& point : moves)
        sendMouse(widget, QEvent::MouseMove, point, Qt::LeftButton);
    if (release)
        sendMouse(widget, QEvent::MouseButtonRelease, moves.empty() ? from : moves.back(),
                  Qt::NoButton);
}

// Goes to the given widget whether or not it has the focus.
void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Records what a control does with its owner's session callbacks.
struct SessionRecorder {
    std::vector<std::string> calls;
    // The value the control is told the session starts from, which may differ from the value it
    // shows.
    double startValue = 0;
    // Keeps counting when a test clears the calls, so the second edit of a test reads "begin 2"
    // and a reused session would be noticed.
    int nextSession = 1;
    // Optional. Tests set it to hand each preview back to the control, as an owner that stores the
    // value would.
    std::function<void(double)> presented;

    // The callbacks are given by position: begin, starting value, preview, commit. They hold this
    // recorder's address, so it must not be moved or copied in their place, and none may be called
    // after it is gone.
    WorkspaceInspectorEditSessionCallbacks callbacks() {
        return {
            [this] {
                calls.push_back("begin " + std::to_string(nextSession));
                return std::any(nextSession++);
            },
            [this](const std::any&) { return startValue; },
            [this](double value, const std::any* session) {
                // Ten digits hide floating point noise, so 0.2 + 0.44 reads as 0.64. A null
                // session is written as "none".
                calls.push_back(
                    "preview " + QString::number(value, 'g', 10).toStdString() + " in " +
                    (session ? std::to_string(std::any_cast<int>(*session)) : std::string("none")));
                if (presented)
                    presented(value);
            },
            [this](const std::any* session) {
                calls.push_back("commit " + (session ? std::to_string(std::any_cast<int>(*session))
                                                     : std::string("none")));
            },
        };
    }
};

// Gives each test a fresh window with a column layout. Widgets added to the layout become the
// window's children and are deleted with it, so tests create them with new and do not free them.
class InspectorControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        window_ = std::make_unique<QWidget>();
        layout_ = new QVBoxLayout(window_.get());
        window_->resize(320, 400);
    }
    // Focus, visibility and layout checks need a window that is really exposed, so this waits for
    // it.
    void show() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    std::unique_ptr<QWidget> window_;
    QVBoxLayout* layout_ = nullptr;
};

TEST(InspectorSliderMath, KeyStepsSnapAndBubbleFollowTheKnob) {
    struct SnapCase {
        double value, lower, upper;
        std::optional<double> step;
        double expected;
    };
    const SnapCase snaps[] = {
        {12, 0, 10, 3, 9},          // clamps to 10, snaps back to 9
        {12, 0, 10, 4, 10},         // 2.5 steps round up to 3, 12 clamps to 10
        {0.125, 0, 1, 0.25, 0.25},  // halves away from zero
        {0.52, 0.05, 1, 0.1, 0.55}  // steps count from the lower bound
    };
    // In the last case 0.52 lies 4.7 steps above 0.05, which rounds to 5 steps and gives 0.55;
    // counting from zero would give 0.5.
    for (const SnapCase& c : snaps)
        EXPECT_NEAR(WorkspaceSliderMath::snapped(c.value, c.lower, c.upper, c.step), c.expected,
                    1e-12)
            << c.value;
    // Without a step of its own a key moves a hundredth of the span, 500 / 100 = 5. For a span of
    // 0.05 that would be 0.0005, so the smallest step of 0.001 applies.
    EXPECT_DOUBLE_EQ(WorkspaceSliderMath::keyStep(std::nullopt, 0, 500), 5);
    EXPECT_DOUBLE_EQ(WorkspaceSliderMath::keyStep(std::nullopt, 0, 0.05), 0.001);
    // A range whose bounds are equal gives 0 and no division by zero.
    EXPECT_DOUBLE_EQ(WorkspaceSliderMath::fraction(3, 2, 2), 0);
    EXPECT_DOUBLE_EQ(WorkspaceSliderMath::bubbleCentre(40, 0.7), 28);
    // With the knob at the far end, the bubble's centre stops 28 before the edge, 300 - 28 = 272,
    // so the bubble is not cut off.
    EXPECT_DOUBLE_EQ(WorkspaceSliderMath::bubbleCentre(300, 1), 272);
}

TEST_F(InspectorControlsTest, SliderKeysStepAsOneEditAndStopAtTheBounds) {
    auto* slider = new WorkspaceInspectorSlider({0, 10, 3, "workspace.inspector.reset"});
    layout_->addWidget(slider);
    show();
    std::vector<std::string> calls;
    QObject::connect(slider, &WorkspaceInspectorSlider::editingChanged,
                     [&](bool e) { calls.push_back(e ? "begin" : "end"); });
    QObject::connect(slider, &WorkspaceInspectorSlider::valueEdited,
                     [&](double v) { calls.push_back("write " + std::to_string(int(v))); });
    // The signals are connected already, so the empty list checked below also shows that setting a
    // value from code reports no edit.
    slider->setValue(9);
    pressKey(&slider->controlArea(), Qt::Key_Right);
    EXPECT_TRUE(calls.empty()) << "12 clamps to 10 and snaps back to 9";
    pressKey(&slider->controlArea(), Qt::Key_Left);
    // One key press is a whole edit: it begins, writes 9 - 3 = 6 and ends, so the owner can treat
    // it as a single change.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "write 6", "end"}));

    // A disabled row leaves the key to the next responder.
    slider->setEnabled(false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&slider->controlArea(), &key);
    EXPECT_FALSE(key.isAccepted());
}

TEST_F(InspectorControlsTest, SliderDragWritesSnappedValuesAndEscapeRestoresTheStart) {
    auto* slider = new WorkspaceInspectorSlider({0, 1, 0.25, "workspace.inspector.reset", true});
    layout_->addWidget(slider);
    show();
    slider->setValue(0.5);
    std::vector<double> writes;
    std::vector<bool> editing;
    QObject::connect(slider, &WorkspaceInspectorSlider::valueEdited,
                     [&](double v) { writes.push_back(v); });
    QObject::connect(slider, &WorkspaceInspectorSlider::editingChanged,
                     [&](bool e) { editing.push_back(e); });
    WorkspaceSliderControl& track = slider->track();
    // The knob's centre runs from 10 to the width less 10, so a fraction f of the range lies at 10
    // + travel × f.
    const double travel = track.width() - 20;
    // Presses on the knob at 0.5, drags it to 0.125 and holds it there.
    drag(&track, {10 + travel * 0.5, 18}, {{10 + travel * 0.125, 18}}, false);
    EXPECT_TRUE(slider->isDragging());
    EXPECT_TRUE(slider->showsBubble());
    EXPECT_DOUBLE_EQ(writes.back(), 0.25) << "0.125 rounds half away from zero";
    pressKey(&track, Qt::Key_Escape);
    // Escape writes the value from before the drag once more and then ends the edit, so the owner
    // needs no undo of its own.
    EXPECT_DOUBLE_EQ(writes.back(), 0.5);
    EXPECT_EQ(editing, (std::vector<bool>{true, false}));

    // Reset during a drag ends the drag first.
    std::vector<std::string> order;
    QObject::connect(slider, &WorkspaceInspectorSlider::editingChanged,
                     [&](bool e) { order.push_back(e ? "begin" : "end"); });
    QObject::connect(slider, &WorkspaceInspectorSlider::resetRequested,
                     [&] { order.push_back("reset"); });
    drag(&track, {20, 18}, {{30, 18}}, false);
    slider->resetButton()->click();
    // The edit has to be closed before the reset is asked for, or the reset would fall inside the
    // drag's edit.
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "end", "reset"}));
    sendMouse(&track, QEvent::MouseButtonRelease, {30, 18}, Qt::NoButton);
    EXPECT_EQ(order.size(), 3u) << "the late release ends nothing more";
}

TEST_F(InspectorControlsTest, SliderIsOneAdjustableAccessibleElement) {
    auto* slider =
        new WorkspaceInspectorSlider({0, 500, std::nullopt, "workspace.inspector.reset"});
    layout_->addWidget(slider);
    show();
    slider->setValue(100);
    slider->setFormattedValue(QStringLiteral("100"));
    double written = 0;
    QObject::connect(slider, &WorkspaceInspectorSlider::valueEdited,
                     [&](double v) { written = v; });
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&slider->controlArea());
    ASSERT_NE(element, nullptr);
    // Assistive technologies read the text the owner formatted and not the bare number.
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("100"));
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Reset"));
    ASSERT_NE(element->actionInterface(), nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // There is no step, so the increase is a hundredth of the span: 100 + 500 / 100 = 105.
    EXPECT_DOUBLE_EQ(written, 105);
}

TEST(InspectorNumberFormat, FormatsAndParsesInTheLocale) {
    struct Case {
        double value;
        int minimum, maximum;
        const char* english;
        const char* german;
    };
    // The two numbers are the fewest and the most fraction digits, so 2 shows no decimals and 2.26
    // with at most one shows 2.3. A half rounds away from zero, 0.125 to 0.13, and thousands are
    // not grouped.
    const Case cases[] = {
        {2, 0, 2, "2", "2"},           {1.5, 0, 2, "1.5", "1,5"},
        {0.125, 0, 2, "0.13", "0,13"}, {12500, 0, 2, "12500", "12500"},
        {2.26, 0, 1, "2.3", "2,3"},    {0.18, 0, 2, "0.18", "0,18"},
    };
    for (const Case& c : cases) {
        WorkspaceInspectorNumberFormat english{c.minimum, c.maximum, QLocale(QLocale::English)};
        WorkspaceInspectorNumberFormat german{c.minimum, c.maximum, QLocale(QLocale::German)};
        EXPECT_EQ(english.format(c.value), QString::fromUtf8(c.english));
        EXPECT_EQ(german.format(c.value), QString::fromUtf8(c.german));
    }
    WorkspaceInspectorNumberFormat german{0, 2, QLocale(QLocale::German)};
    EXPECT_EQ(german.parse(QStringLiteral(" 1,5 ")), 1.5);
    // In German the dot separates thousands, but a typed "1.5" is still read as one and a half and
    // not as 15.
    EXPECT_EQ(german.parse(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(german.parse(QStringLiteral("abc")), std::nullopt);
    // Qt's number parsing accepts "inf", so a result that is not finite has to be turned away
    // separately.
    EXPECT_EQ(german.parse(QStringLiteral("inf")), std::nullopt);
}

TEST(InspectorValueFieldMath, DragSensitivityFollowsTheSpan) {
    EXPECT_DOUBLE_EQ(WorkspaceInspectorValueField::dragSensitivity(std::nullopt, 0, 2), 0.01);
    // A span of exactly 200 still belongs to the finer band; 200.5 is the first one here to get
    // 0.25 per point.
    EXPECT_DOUBLE_EQ(WorkspaceInspectorValueField::dragSensitivity(std::nullopt, 0, 200), 0.1);
    EXPECT_DOUBLE_EQ(WorkspaceInspectorValueField::dragSensitivity(std::nullopt, 0, 200.5), 0.25);
    // A sensitivity given by the caller wins over the 0.01 that a span of 1 would get.
    EXPECT_DOUBLE_EQ(WorkspaceInspectorValueField::dragSensitivity(0.05, 0, 1), 0.05);
}

TEST_F(InspectorControlsTest, ValueFieldScrubsFromTheSessionStartAndEscapeCancels) {
    SessionRecorder recorder;
    recorder.startValue = 0.2;
    auto* field = new WorkspaceInspectorValueField(
        {"workspace.inspector.reset", "workspace.inspector.reset", 0, 1, 0, 2, std::nullopt, true},
        recorder.callbacks());
    layout_->addWidget(field);
    show();
    field->setValue(0.5);  // shown value differs from the session start
    QWidget& thumb = field->scrubber().thumb();
    // The first move is 0.6 points, too short to count. The second previews 0.64, which is 0.2
    // from the session's start plus 0.44, and not a sum with the 0.5 on show. The third runs past
    // the top and is clamped to 1.
    drag(&thumb, {100, 14}, {{100.6, 14}, {150, 14}, {200, 14}});
    // The second "preview 1" comes from the release, which sends its final value before it
    // commits.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin 1", "preview 0.64 in 1", "preview 1 in 1",
                                        "preview 1 in 1", "commit 1"}));
    EXPECT_FALSE(field->isDragging());

    recorder.calls.clear();
    drag(&thumb, {100, 14}, {{130, 14}}, false);
    pressKey(&thumb, Qt::Key_Escape);
    // Asserted because the lines below index into the list.
    ASSERT_EQ(recorder.calls.size(), 4u);
    // Cancelling previews the session's starting value and then commits, so the session is closed
    // and the owner is back at 0.2.
    EXPECT_EQ(recorder.calls[2], "preview 0.2 in 2");
    EXPECT_EQ(recorder.calls[3], "commit 2");
    sendMouse(&thumb, QEvent::MouseButtonRelease, {130, 14}, Qt::NoButton);
    EXPECT_EQ(recorder.calls.size(), 4u) << "the release after Escape reports nothing";
}

TEST_F(InspectorControlsTest, ValueFieldParsesTypedTextInTheLocaleAndClamps) {
    // A default QLocale copies the current default, so this has to come before the default is
    // changed.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    SessionRecorder recorder;
    auto* field = new WorkspaceInspectorValueField(
        {"workspace.inspector.reset", "workspace.inspector.reset", 0, 3, 0, 2, std::nullopt, true},
        recorder.callbacks());
    // The owner's part: each preview returns to the field as its value, which is why the box later
    // shows what was written.
    recorder.presented = [field](double v) { field->setValue(v); };
    layout_->addWidget(field);
    show();
    field->setValue(2);
    QLineEdit& box = field->textBox();
    box.setFocus();
    QApplication::processEvents();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("1,5"));
    field->setValue(0.7);  // an outside update leaves the typed text alone
    EXPECT_EQ(box.text(), QStringLiteral("1,5"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin 1", "preview 1.5 in 1", "commit 1"}));

    recorder.calls.clear();
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("9"));
    QTest::keyClick(&box, Qt::Key_Return);
    // The typed 9 is clamped to the upper bound 3 before it is previewed, and the box then shows
    // 3.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 2", "preview 3 in 2", "commit 2"}));
    EXPECT_EQ(box.text(), QStringLiteral("3"));

    recorder.calls.clear();
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Return);
    // No preview: the session typing began ends, storing nothing, not left open.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 3", "commit 3"}));
    EXPECT_EQ(box.text(), QStringLiteral("3"));
    // Escape after typing: the same.
    recorder.calls.clear();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("2"));
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 4", "commit 4"}));
    EXPECT_EQ(box.text(), QStringLiteral("3"));
    QLocale::setDefault(previous);
}

// A value set from outside while the box has the focus: the text under the person's cursor
// stays, so what they type is the value written; a wholly selected text takes the new value,
// selected; leaving the box without typing writes nothing and shows the value.
TEST_F(InspectorControlsTest, ValueFieldFocusedKeepsTheTextUnderTheCursorAcrossOutsideValues) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English));
    SessionRecorder recorder;
    auto* field = new WorkspaceInspectorValueField(
        {"workspace.inspector.reset", "workspace.inspector.reset", 0, 3, 0, 2, std::nullopt, true},
        recorder.callbacks());
    recorder.presented = [field](double v) { field->setValue(v); };
    layout_->addWidget(field);
    // A second widget that can take the focus, so that the box can lose it later.
    auto* elsewhere = new QLineEdit();
    layout_->addWidget(elsewhere);
    field->setValue(1);
    show();
    QLineEdit& box = field->textBox();
    box.setFocus();
    QApplication::processEvents();
    // Puts the cursor at the end with nothing selected, the state in which outside values must
    // leave the text alone.
    box.end(false);
    field->setValue(1.25);
    EXPECT_EQ(box.text(), QStringLiteral("1"));
    // The person sees "1" and adds ".5", so 1.5 is written. Had the box taken 1.25 meanwhile, the
    // same keys would have made "1.25.5".
    QTest::keyClicks(&box, QStringLiteral(".5"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin 1", "preview 1.5 in 1", "commit 1"}));

    recorder.calls.clear();
    box.selectAll();
    field->setValue(2.25);
    EXPECT_EQ(box.text(), QStringLiteral("2.25"));
    // The new text is selected again, so typing still replaces it as the person expects.
    EXPECT_EQ(box.selectedText(), QStringLiteral("2.25"));
    // Return without typing over the refreshed text writes nothing either.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(recorder.calls.empty());

    // Drops the selection, so the next outside value is held back from the box until the focus
    // leaves it.
    box.end(false);
    field->setValue(0.75);
    EXPECT_EQ(box.text(), QStringLiteral("2.25"));
    elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(recorder.calls.empty());
    // Losing the focus brings the box up to date with the value that was held back, without a
    // write.
    EXPECT_EQ(box.text(), QStringLiteral("0.75"));
    QLocale::setDefault(previous);
}

TEST_F(InspectorControlsTest, ValueFieldAccessibilityStepIsACommittedEdit) {
    SessionRecorder recorder;
    recorder.startValue = 1;
    auto* field = new WorkspaceInspectorValueField(
        {"workspace.inspector.reset", "workspace.inspector.reset", 0, 1, 0, 2, std::nullopt, true},
        recorder.callbacks());
    layout_->addWidget(field);
    show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(element->actionInterface(), nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The start is already the upper bound, so the step is clamped to 1, but it is still a full
    // edit. A slider key that changes nothing opens none.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 1", "preview 1 in 1", "commit 1"}));

    // The number and its range through the value interface; a value set there is one edit too,
    // clamped into the range.
    field->setValue(0.25);
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1);
    EXPECT_GT(value->minimumStepSize().toDouble(), 0);
    recorder.calls.clear();
    value->setCurrentValue(5.0);
    // The value 5 is clamped to the upper bound, and a single assignment makes one complete
    // session.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 2", "preview 1 in 2", "commit 2"}));
    recorder.calls.clear();
    value->setCurrentValue(-3.0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 3", "preview 0 in 3", "commit 3"}));
    // A value that is no number, or a field that is off, writes nothing.
    recorder.calls.clear();
    // Clamping alone would not stop NaN, since comparisons with it are false, so such values have
    // to be refused before a session begins.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
        value->setCurrentValue(bad);
    // A text that is no number converts to 0 in a QVariant, so without a check of the conversion
    // this would write 0.
    value->setCurrentValue(QStringLiteral("loud"));
    field->setEnabled(false);
    value->setCurrentValue(0.5);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{});
}

TEST(InspectorRelativeThumb, GeometryAndNudge) {
    // The thumb's centre keeps 10 from either edge and the fill starts at that margin. At rest in
    // 220 points the centre is 110 and the fill 110 - 10 = 100. An offset of 500 stops at 210 with
    // a fill of 200, and -500 leaves a fill of 0.
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::thumbCentre(220, 0), 110);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::fillWidth(220, 0), 100);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::thumbCentre(220, 500), 210);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::fillWidth(220, 500), 200);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::fillWidth(220, -500), 0);
    // Fifteen points are too narrow for both margins, so the thumb stays in the middle and the
    // offset is ignored.
    EXPECT_DOUBLE_EQ(WorkspaceRelativeSliderThumbControl::thumbCentre(15, 4), 7.5);
    EXPECT_NEAR(WorkspaceRelativeValueScrubber::handleOffsetFor(50, false), 5.28, 1e-9);
    // The handle follows the drag for a short way and stops at 8 points on either side; with the
    // last argument true it does not move.
    EXPECT_DOUBLE_EQ(WorkspaceRelativeValueScrubber::handleOffsetFor(100, false), 8);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeValueScrubber::handleOffsetFor(-100, false), -8);
    EXPECT_DOUBLE_EQ(WorkspaceRelativeValueScrubber::handleOffsetFor(100, true), 0);
}

TEST_F(InspectorControlsTest, ThumbReportsOnlyHorizontalDragsPastOnePoint) {
    auto* thumb = new WorkspaceRelativeSliderThumbControl;
    thumb->setFixedHeight(28);
    layout_->addWidget(thumb);
    show();
    int changes = 0, ends = 0;
    QObject::connect(thumb, &WorkspaceRelativeSliderThumbControl::dragChanged,
                     [&](QSizeF) { ++changes; });
    QObject::connect(thumb, &WorkspaceRelativeSliderThumbControl::dragEnded,
                     [&](QSizeF) { ++ends; });
    // Moves of 0.6 and 0.9 points stay under the threshold, and the last one goes 50 points down
    // but none across. As no drag began, the release reports no end either.
    drag(thumb, {50, 14}, {{50.6, 14}, {50.9, 14}, {50, 64}});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ends, 0);
    // One point exactly is enough to begin. The second move is back at half a point and is still
    // forwarded, because the threshold counts just until the drag has begun.
    drag(thumb, {50, 14}, {{51, 14}, {50.5, 20}});
    EXPECT_EQ(changes, 2) << "once past the threshold every change is forwarded";
    EXPECT_EQ(ends, 1);

    // Disabled mid-drag (a disabled widget hears no release), the drag ends where it was.
    QSizeF ended;
    QObject::connect(thumb, &WorkspaceRelativeSliderThumbControl::dragEnded,
                     [&](QSizeF translation) { ended = translation; });
    drag(thumb, {50, 14}, {{60, 14}}, false);
    thumb->setEnabled(false);
    EXPECT_EQ(ends, 2);
    // The end carries the last translation, 60 - 50 = 10 across, so the owner can finish with the
    // value it last saw.
    EXPECT_EQ(ended, QSizeF(10, 0));
    EXPECT_FALSE(thumb->isPressed());
}

TEST_F(InspectorControlsTest, SliderValueFieldSnapsMapsLogarithmicallyAndResetsOnce) {
    SessionRecorder recorder;
    WorkspaceInspectorSliderValueField::Options linear;
    linear.labelKey = linear.helpKey = "workspace.inspector.reset";
    linear.lower = 0;
    linear.upper = 3;
    linear.sliderStep = 0.1;
    linear.maximumFractionDigits = 1;
    linear.resetValue = 0;
    auto* field = new WorkspaceInspectorSliderValueField(linear, recorder.callbacks());
    layout_->addWidget(field);
    show();
    field->setValue(0);
    // The value equals the reset value, so there is nothing to reset.
    EXPECT_TRUE(field->isResetDisabled());
    // 1.26 is 12.6 steps of 0.1 and rounds to 13 steps; 1.24 rounds down to 12.
    EXPECT_NEAR(field->snapped(1.26), 1.3, 1e-12);
    EXPECT_NEAR(field->snapped(1.24), 1.2, 1e-12);
    EXPECT_NEAR(field->snapped(3.04), 3.0, 1e-12);

    // Calls what the slider's signals would trigger, in the slider's order, which leaves the edit
    // open for the reset below.
    field->sliderEditingChanged(true);
    field->sliderWrote(1.26);
    // The recorder does not hand previews back in this test, so the new value is set by hand.
    field->setValue(1.3);
    EXPECT_EQ(field->formattedValue(), QStringLiteral("1.3"));
    EXPECT_FALSE(field->isResetDisabled());
    field->reset();  // during the drag: the drag commits first
    // The open session is committed before the reset opens its own, so the two changes stay
    // separate and the sessions do not overlap.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin 1", "preview 1.3 in 1", "commit 1",
                                                        "begin 2", "preview 0 in 2", "commit 2"}));

    WorkspaceInspectorSliderValueField::Options log = linear;
    log.lower = 0.1;
    log.upper = 100;
    log.sliderStep = 0;
    log.usesLogarithmicScale = true;
    WorkspaceInspectorSliderValueField logarithmic(log, recorder.callbacks());
    EXPECT_TRUE(logarithmic.usesLogarithmicMapping());
    // Halfway along a logarithmic scale lies the geometric mean of the bounds: the square root of
    // 0.1 × 100 is about 3.162.
    EXPECT_NEAR(logarithmic.valueForSliderPosition(0.5), 3.16227766, 1e-6);
    EXPECT_DOUBLE_EQ(logarithmic.sliderPosition(100), 1);
    // A value below the lower bound is held at the start of the track.
    EXPECT_DOUBLE_EQ(logarithmic.sliderPosition(0.01), 0);
    // Zero has no logarithm, so a range starting there falls back to the linear mapping although
    // the option asks for the other.
    log.lower = 0;
    EXPECT_FALSE(
        WorkspaceInspectorSliderValueField(log, recorder.callbacks()).usesLogarithmicMapping());
}

TEST_F(InspectorControlsTest, SliderValueFieldCommitsAnOpenDragWhenHidden) {
    SessionRecorder recorder;
    WorkspaceInspectorSliderValueField::Options options;
    options.labelKey = options.helpKey = "workspace.inspector.reset";
    auto* field = new WorkspaceInspectorSliderValueField(options, recorder.callbacks());
    layout_->addWidget(field);
    show();
    // No start of editing was announced, yet the write opens a session itself, so the owner does
    // not get a preview without one.
    field->sliderWrote(0.4);
    field->hide();
    // Hiding commits the open session, so the owner is not left waiting for a release that may not
    // come.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin 1", "preview 0.4 in 1", "commit 1"}));
}

TEST_F(InspectorControlsTest, ChoicePickerWrapsItsPillsAndNothingMovesOnAClick) {
    auto* picker = new WorkspaceInspectorChoicePicker;
    layout_->addWidget(picker);
    std::vector<WorkspaceInspectorChoicePicker::Choice> choices;
    for (int i = 1; i <= 20; ++i)
        choices.push_back({QString::number(i), QStringLiteral("Choice %1").arg(i), {}});
    // A title of 120 wide letters cannot fit in a window 320 wide, which forces the elided case.
    choices.push_back({QStringLiteral("long"), QString(120, QLatin1Char('W')), {}});
    picker->setChoices(choices);
    picker->setSelection(QStringLiteral("15"));
    show();
    QApplication::processEvents();
    // The choices count from 1 and the buttons from 0, so the choice "15" is button 14.
    EXPECT_TRUE(picker->buttons()[14]->isSelected());
    // Every pill lies inside the picker, on rows 38 high; a title wider than a row is elided.
    EXPECT_GT(picker->rowCount(picker->width()), 1);
    EXPECT_GE(picker->height(), picker->heightForWidth(picker->width()));
    for (auto* button : picker->buttons()) {
        EXPECT_TRUE(picker->rect().contains(button->geometry())) << button->text().toStdString();
        EXPECT_EQ(button->height(), WorkspaceInspectorChoicePicker::kHeight);
    }
    // The long title is shortened on screen while text() keeps it whole; a short one shows
    // unchanged.
    EXPECT_NE(picker->buttons().back()->shownTitle(), picker->buttons().back()->text());
    EXPECT_EQ(picker->buttons()[3]->shownTitle(), picker->buttons()[3]->text());

    QString chosen;
    QObject::connect(picker, &WorkspaceInspectorChoicePicker::selectionChanged,
                     [&](const QString& id) { chosen = id; });
    const QRect before = picker->buttons()[2]->geometry();
    picker->buttons()[2]->click();
    QApplication::processEvents();
    EXPECT_EQ(chosen, QStringLiteral("3"));
    EXPECT_TRUE(picker->buttons()[2]->isSelected());
    EXPECT_FALSE(picker->buttons()[14]->isSelected());
    // The selected look must not change a pill's size, or the rows would wrap anew under the
    // pointer.
    EXPECT_EQ(picker->buttons()[2]->geometry(), before);

    // Assistive technologies meet every pill in one role, the selected one checked, also after a
    // click on the pill already selected.
    picker->buttons()[2]->click();
    QApplication::processEvents();
    for (std::size_t index = 0; index < picker->buttons().size(); ++index) {
        QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(picker->buttons()[index]);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::CheckBox) << index;
        EXPECT_EQ(element->state().checked, index == 2) << index;
    }
}

TEST_F(InspectorControlsTest, ChoicePillsShowTheirWholeTitlesAtTheirNaturalWidth) {
    for (const QString& title :
         {QStringLiteral("Follow"), QStringLiteral("Fixed"), QStringLiteral("Frames"),
          QStringLiteral("Web Animation"), QStringLiteral("跟随设备")}) {
        for (const char* symbol : {"", "camera"}) {
            // Tried with and without a symbol, since the symbol takes width that the size hint has
            // to include.
            WorkspaceInspectorChoiceButton pill(title, symbol);
            pill.resize(pill.sizeHint());
            EXPECT_EQ(pill.shownTitle(), title) << title.toStdString() << " " << symbol;
            // Twelve points less must already shorten the title. Together with the check above
            // this holds the hint between too narrow and too generous.
            pill.resize(pill.sizeHint().width() - 12, pill.height());
            EXPECT_NE(pill.shownTitle(), title) << title.toStdString() << " " << symbol;
        }
    }
}

TEST_F(InspectorControlsTest, ChildGroupHeadersUseTheChildTitleFont) {
    auto* outside = new WorkspaceInspectorTitleDescription(
        "workspace.inspector.reset", "workspace.inspector.reset", {},
        Typography::inspectorGroupTitle(), Qt::white);
    auto* group = new WorkspaceInspectorChildGroup;
    auto* nested = new WorkspaceInspectorChildGroup;
    group->addWidget(nested);
    // Created with the same group title font as the header outside; being within a child group is
    // what changes its font and hides its symbol.
    auto* inside = new WorkspaceInspectorTitleDescription(
        "workspace.inspector.reset", "workspace.inspector.reset", {},
        Typography::inspectorGroupTitle(), Qt::white);
    // The nested group was added to the outer one first, so the header joins two levels deep and
    // is indented twice.
    nested->addWidget(inside);
    layout_->addWidget(outside);
    layout_->addWidget(group);
    show();
    EXPECT_EQ(outside->titleLabel().font(), Typography::inspectorGroupTitle());
    EXPECT_EQ(inside->titleLabel().font(), Typography::inspectorChildTitle());
    EXPECT_FALSE(inside->showsSymbol());
    EXPECT_EQ(inside->mapTo(window_.get(), QPoint(0, 0)).x() -
                  group->mapTo(window_.get(), QPoint(0, 0)).x(),
              2 * WorkspaceInspectorChildGroup::kIndent);
}

// The description answers each height as a label laid out afresh with its text and font would,
// also after its text or the interface language changes.
TEST_F(InspectorControlsTest, DescriptionHeightsFollowItsTextAndLanguage) {
    WorkspaceInspectorTitleDescription header("workspace.inspector.reset",
                                              "workspace.inspector.reset", {},
                                              Typography::inspectorGroupTitle(), Qt::white);
    const QLabel& description = header.descriptionLabel();
    // A new label has no remembered heights, so comparing with it exposes a height kept from an
    // earlier text, font or language. The widths range from many wrapped lines to few.
    const auto expectMatchesFreshLabel = [&description](const char* step) {
        QLabel fresh;
        fresh.setTextFormat(Qt::RichText);
        fresh.setWordWrap(true);
        fresh.setFont(description.font());
        fresh.setText(description.text());
        for (const int width : {60, 140, 300}) {
            EXPECT_EQ(description.heightForWidth(width), fresh.heightForWidth(width))
                << step << " at " << width;
        }
    };
    expectMatchesFreshLabel("short");
    // Kept to show below that the longer text is really taller; otherwise an outdated height could
    // go unnoticed.
    const int shortHeight = description.heightForWidth(60);
    header.setTexts("workspace.inspector.reset", "workspace.camera.help.lensEffects", {});
    expectMatchesFreshLabel("long");
    EXPECT_GT(description.heightForWidth(60), shortHeight);
    Localization::shared().setLanguage(InterfaceLanguage::simplifiedChinese);
    expectMatchesFreshLabel("Chinese");
    // The language is shared by the process and the fixture does not reset it, so the test returns
    // to English itself.
    Localization::shared().setLanguage(InterfaceLanguage::english);
    expectMatchesFreshLabel("English again");
}

TEST_F(InspectorControlsTest, DisclosureTogglesItsContentAndNamesItsAction) {
    // A group made expanded shows its content with the window, one made collapsed does not.
    for (const bool expanded : {true, false}) {
        SCOPED_TRACE(expanded ? "made expanded" : "made collapsed");
        auto* content = new QWidget;
        auto* group = new WorkspaceInspectorDisclosureGroup(new QWidget, content, expanded);
        layout_->addWidget(group);
        show();
        // A widget added to a window already shown shows on the next turn.
        QApplication::processEvents();
        ASSERT_TRUE(group->isVisible());
        EXPECT_EQ(content->isVisible(), expanded);
        // The name tells what a click will do and not the present state, so an expanded group
        // reads "Collapse".
        EXPECT_EQ(group->header().accessibleName(),
                  expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
        // Starts at the present state, so a signal that does not arrive makes the check after the
        // click fail.
        bool reported = expanded;
        QObject::connect(group, &WorkspaceInspectorDisclosureGroup::expansionToggled,
                         [&](bool e) { reported = e; });
        group->header().click();
        EXPECT_EQ(reported, !expanded);
        EXPECT_EQ(content->isVisible(), !expanded);
        EXPECT_EQ(group->header().accessibleName(),
                  expanded ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
        // Removed so that the second pass does not share the window with the first group.
        delete group;
    }
}

TEST_F(InspectorControlsTest, LongNamesAreElidedInTheMiddleAndNeverWidenTheColumn) {
    auto* label = new ElidedLabel;
    layout_->addWidget(label);
    const QString stored =
        QStringLiteral("asset_screen_0123456789abcdef0123456789abcdef01234567.png");
    label->setFullText(stored);
    show();
    // The column decides the width: the label asks for a few characters at least.
    EXPECT_LT(label->minimumSizeHint().width(), 60);
    label->setFixedWidth(120);
    QApplication::processEvents();
    const QString shown = label->shownText();
    EXPECT_NE(shown, stored);
    // The start and the extension are what tell stored files apart, so the middle is what gives
    // way.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("asset_")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".png")));
    // The tool tip carries the whole name while it is shortened, and is cleared below once the
    // name fits.
    EXPECT_EQ(label->toolTip(), stored);
    // The size hint is the width of the whole name, even while the label shows a shortened one.
    label->setFixedWidth(label->sizeHint().width() + 20);
    QApplication::processEvents();
    EXPECT_EQ(label->shownText(), stored);
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(InspectorControlsTest, GroupTitlesAreHeadingsToAssistiveTechnologies) {
    // Marked before the title has a text, or after (when an element was already made for it,
    // as setting a label's text does).
    for (const bool markedFirst : {true, false}) {
        auto* title = new QLabel;
        if (markedFirst)
            markAccessibleHeading(title);
        title->setText(QStringLiteral("Gradient"));
        if (!markedFirst) {
            // Asking for the element creates it, so marking the title afterwards has to reach an
            // element that already exists.
            ASSERT_NE(QAccessible::queryAccessibleInterface(title), nullptr);
            markAccessibleHeading(title);
        }
        layout_->addWidget(title);
        show();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Heading) << markedFirst;
        EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Gradient"));
        EXPECT_TRUE(element->text(QAccessible::Description).isEmpty());
        // The text changes later are the heading's name.
        title->setText(QStringLiteral("Colour"));
        // Read afresh after the change: the name follows the label's text and is not a copy from
        // when it was marked.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name),
                  QStringLiteral("Colour"));
    }
}

TEST_F(InspectorControlsTest, OurContentsWordsAndMediaFiltersFollowTheInterfaceLanguage) {
    Localization::shared().setLanguage(InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(localizedDeviceFamily("Laptop"), QStringLiteral("笔记本电脑"));
    EXPECT_EQ(localizedWallpaperCategory("spring", "Spring"), QStringLiteral("春日"));
    // A kind or category the tables do not know is shown as stored.
    EXPECT_EQ(localizedDeviceFamily("Acme"), QStringLiteral("Acme"));
    EXPECT_EQ(localizedWallpaperCategory("new", "New Things"), QStringLiteral("New Things"));
    // A shipped wallpaper's title is its category and number; any other title shows as stored.
    const std::pair<const char*, QString> titles[] = {
        {"Spring 01", QStringLiteral("春日 01")},
        {"Spring 25", QStringLiteral("春日 25")},
        {"Spring", QStringLiteral("Spring")},
        {"Spring Meadow", QStringLiteral("Spring Meadow")},
        {"Springs 01", QStringLiteral("Springs 01")},
        {"My Photo 01", QStringLiteral("My Photo 01")},
    };
    for (const auto& [stored, shown] : titles) {
        EXPECT_EQ(localizedWallpaperTitle("spring", "Spring", stored), shown) << stored;
    }
    // Our named items by identifier; an installed or the user's own item keeps its name.
    EXPECT_EQ(localizedEnvironmentPreset("mirel.environment.spruit-sunrise-8k", "Sunrise"),
              QStringLiteral("日出"));
    EXPECT_EQ(localizedComposition("mirel.composition.desk", "Desk Setup"),
              QStringLiteral("桌面组合"));
    EXPECT_EQ(localizedMusicTrack("calm-still-water", "Still Water"), QStringLiteral("静水"));
    EXPECT_EQ(localizedMusicTrack("my-own-song", "My Song"), QStringLiteral("My Song"));
    const QStringList filters =
        mediaFileDialogNameFilters({QStringLiteral("image/png"), QStringLiteral("video/mp4")});
    // Two types give three filters, because an entry for all supported media comes ahead of them.
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters.front().startsWith(QStringLiteral("所有支持的媒体")));
    // Puts the shared language back for the tests that follow and shows that the same name reads
    // as stored in English.
    Localization::shared().setLanguage(InterfaceLanguage::english);
    EXPECT_EQ(localizedDeviceFamily("Laptop"), QStringLiteral("Laptop"));
}

}  // namespace
}  // namespace mirel::widgets

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

WorkspaceInspectorSlider::Options sliderOptions() {
    WorkspaceInspectorSlider::Options options;
    options.upper = 10;
    options.step = 1;
    return options;
}

// An inspector column taller than its scroll area, with one of each wheel-sensitive control of
// the kit between spacers, scrolled to the middle so it can move either way.
struct ScrollingInspector {
    std::unique_ptr<QScrollArea> scroll = std::make_unique<QScrollArea>();
    WorkspaceInspectorSlider* slider = nullptr;
    WorkspaceInspectorChoicePicker* picker = nullptr;
    WorkspaceRelativeValueScrubber* scrubber = nullptr;
    WorkspaceInspectorSlider* gatedSlider = nullptr;
    WorkspaceInspectorInputGate* gate = nullptr;

    ScrollingInspector() {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        const auto spacer = [&] {
            auto* label = new QLabel(QStringLiteral("·"));
            label->setFixedHeight(300);
            layout->addWidget(label);
        };
        spacer();
        slider = new WorkspaceInspectorSlider(sliderOptions());
        slider->setValue(5);
        layout->addWidget(slider);
        picker = new WorkspaceInspectorChoicePicker;
        std::vector<WorkspaceInspectorChoicePicker::Choice> choices;
        for (int i = 0; i < 3; ++i)
            choices.push_back({QString::number(i), QStringLiteral("Choice %1").arg(i), {}});
        picker->setChoices(choices);
        picker->setSelection(QStringLiteral("0"));
        layout->addWidget(picker);
        scrubber = new WorkspaceRelativeValueScrubber;
        layout->addWidget(scrubber);
        gatedSlider = new WorkspaceInspectorSlider(sliderOptions());
        gatedSlider->setValue(5);
        gate = new WorkspaceInspectorInputGate(gatedSlider);
        gate->setAcceptsInput(false);
        layout->addWidget(gate);
        spacer();
        scroll->setWidgetResizable(true);
        scroll->setWidget(column);
        scroll->resize(300, 240);
        scroll->show();
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        // Showing the window focuses its first focusable control; the person has not chosen it.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }

    int position() const { return scroll->verticalScrollBar()->value(); }
    // Scrolls `control` to the middle of the visible part.
    void centre(QWidget* control) const {
        const int y = control->mapTo(scroll->widget(), control->rect().center()).y();
        scroll->verticalScrollBar()->setValue(y - scroll->viewport()->height() / 2);
    }
};

// Turns the wheel over the middle of `control` as the window system would: the event reaches the
// deepest widget under the pointer and travels up its parents until one takes it.
void turnWheel(QWidget* control, QPoint angleDelta) {
    QWidget* window = control->window();
    const QPoint inWindow = control->mapTo(window, control->rect().center());
    QWidget* target = window->childAt(inWindow);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(window, inWindow);
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered through notify() directly: sendEvent() would mark it as synthesized, and Qt
    // does not pass a synthesized wheel event on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

class InspectorWheelTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetsTestApplication(); }
};

TEST_F(InspectorWheelTest, WheelOverAnUnfocusedControlScrollsTheInspectorAndChangesNothing) {
    ScrollingInspector inspector;
    ASSERT_GT(inspector.scroll->verticalScrollBar()->maximum(), 0);
    int edits = 0;
    for (auto* slider : {inspector.slider, inspector.gatedSlider})
        QObject::connect(slider, &WorkspaceInspectorSlider::valueEdited, [&](double) { ++edits; });
    int pickerChanges = 0;
    QObject::connect(inspector.picker, &WorkspaceInspectorChoicePicker::selectionChanged,
                     [&](const QString&) { ++pickerChanges; });
    int scrubs = 0;
    QObject::connect(inspector.scrubber, &WorkspaceRelativeValueScrubber::dragChanged,
                     [&](QSizeF) { ++scrubs; });

    struct Case {
        const char* name;
        QWidget* control;
    };
    for (const Case& c :
         {Case{"slider", inspector.slider}, Case{"picker", inspector.picker},
          Case{"scrubber", inspector.scrubber}, Case{"closed gate", inspector.gate}}) {
        SCOPED_TRACE(c.name);
        inspector.centre(c.control);
        const int before = inspector.position();
        // Turning the wheel towards the person scrolls the column down, then back up.
        turnWheel(c.control, QPoint(0, -120));
        EXPECT_GT(inspector.position(), before);
        turnWheel(c.control, QPoint(0, 120));
        EXPECT_EQ(inspector.position(), before);
    }
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(inspector.slider->value(), 5);
    EXPECT_EQ(inspector.gatedSlider->value(), 5);
    EXPECT_EQ(pickerChanges, 0);
    EXPECT_EQ(scrubs, 0);
}

TEST_F(InspectorWheelTest, FocusedSliderStepsOncePerNotchAndKeepsTheInspectorStill) {
    ScrollingInspector inspector;
    inspector.scroll->activateWindow();
    inspector.slider->controlArea().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(inspector.slider->controlArea().hasFocus());
    std::vector<bool> editing;
    QObject::connect(inspector.slider, &WorkspaceInspectorSlider::editingChanged,
                     [&](bool on) { editing.push_back(on); });
    const int before = inspector.position();

    turnWheel(inspector.slider, QPoint(0, 120));
    EXPECT_EQ(inspector.slider->value(), 6);
    // Finer trackpad deltas add up to one notch before the value moves.
    turnWheel(inspector.slider, QPoint(0, -60));
    EXPECT_EQ(inspector.slider->value(), 6);
    turnWheel(inspector.slider, QPoint(0, -60));
    EXPECT_EQ(inspector.slider->value(), 5);
    // Two notches at once are two steps; a sideways swipe to the right raises the value.
    turnWheel(inspector.slider, QPoint(0, -240));
    EXPECT_EQ(inspector.slider->value(), 3);
    turnWheel(inspector.slider, QPoint(-120, 0));
    EXPECT_EQ(inspector.slider->value(), 4);
    // The range still bounds it.
    turnWheel(inspector.slider, QPoint(0, 120 * 20));
    EXPECT_EQ(inspector.slider->value(), 10);

    EXPECT_EQ(inspector.position(), before);
    ASSERT_FALSE(editing.empty());
    EXPECT_EQ(editing.size() % 2, 0U);
    EXPECT_FALSE(editing.back());
}

}  // namespace
}  // namespace mirel::widgets

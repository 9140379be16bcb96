/*
 * Drives a SwitchToggle in a shown window with clicks, keys, hover events and accessibility
 * actions, and checks its value, colours and thumb position. The fixture builds a fresh window for
 * each test, holding the toggle and a second focusable widget that serves as the starting point
 * for Tab. Fixture tests set reduced motion through a scope object, which has to stay alive while
 * the toggle is being checked. The static trackColours gives the expected colours for a state, and
 * a table test pins its results without any widget.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHoverEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

class SwitchToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        // Created before the toggle, so it comes first in the tab order and Tab leads from it to
        // the toggle.
        other_ = new QWidget(window_.get());
        // A plain QWidget takes no focus by default, and setFocus on it would then do nothing.
        other_->setFocusPolicy(Qt::StrongFocus);
        toggle_ = new SwitchToggle(QStringLiteral("Depth of field"), window_.get());
        layout->addWidget(other_);
        layout->addWidget(toggle_);
        window_->resize(300, 100);
        window_->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Sends a hover move straight to the toggle, in the toggle's own coordinates, without moving
    // the real pointer. sendEvent delivers before it returns, so callers can check the result at
    // once.
    void hoverAt(QPointF position) {
        QHoverEvent event(QEvent::HoverMove, position, toggle_->mapToGlobal(position),
                          QPointF(-1, -1));
        QApplication::sendEvent(toggle_, &event);
    }

    // Filled in SetUp because a QWidget cannot be constructed before the application exists. It
    // owns the two widgets below, whose pointers are valid only as long as it lives.
    std::unique_ptr<QWidget> window_;
    QWidget* other_ = nullptr;
    SwitchToggle* toggle_ = nullptr;
};

TEST_F(SwitchToggleTest, ClickOnLabelOrTrackAndSpaceFlipTheValue) {
    testing::ReducedMotionScope reduced(true);
    QSignalSpy toggled(toggle_, &QAbstractButton::toggled);

    // Ten pixels from the left edge is on the label, outside the track.
    QTest::mouseClick(toggle_, Qt::LeftButton, {}, QPoint(10, toggle_->height() / 2));
    EXPECT_TRUE(toggle_->isChecked());
    QTest::mouseClick(toggle_, Qt::LeftButton, {}, toggle_->trackFrame().center().toPoint());
    EXPECT_FALSE(toggle_->isChecked());

    // Focus comes from the keyboard (a click does not take it); Space then flips the value.
    EXPECT_FALSE(toggle_->hasFocus());
    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_Tab);
    ASSERT_TRUE(toggle_->hasFocus());
    QTest::keyClick(toggle_, Qt::Key_Space);
    EXPECT_TRUE(toggle_->isChecked());
    // One signal for each flip: the label click, the track click and Space. Moving the focus adds
    // none.
    EXPECT_EQ(toggled.count(), 3);
    // The toggle is on and focused here, so the focus border replaces the blue one.
    EXPECT_EQ(toggle_->currentTrackColours().stroke, Palette::workspaceSelectionBorder());
    EXPECT_EQ(toggle_->currentTrackColours().strokeWidth, 1.5);
}

TEST_F(SwitchToggleTest, DisabledSwitchDoesNotFlipAndKeepsItsIdleColours) {
    testing::ReducedMotionScope reduced(true);
    toggle_->setEnabled(false);
    QTest::mouseClick(toggle_, Qt::LeftButton, {}, toggle_->trackFrame().center().toPoint());
    EXPECT_FALSE(toggle_->isChecked());

    hoverAt(toggle_->trackFrame().center());
    // A disabled toggle still keeps track of the pointer and only leaves the hover out of its
    // colours.
    EXPECT_TRUE(toggle_->isHoveringTrack());
    EXPECT_EQ(toggle_->currentTrackColours(), SwitchToggle::trackColours(false, false, false));

    // Enabled again under the resting pointer, the hover shows at once.
    toggle_->setEnabled(true);
    // No new hover event is sent after enabling, so the hover colours have to come from the
    // position remembered while disabled.
    EXPECT_EQ(toggle_->currentTrackColours(), SwitchToggle::trackColours(false, true, false));
}

TEST_F(SwitchToggleTest, OnlyTheTrackRegionCountsAsHover) {
    testing::ReducedMotionScope reduced(true);
    hoverAt(QPointF(10, toggle_->height() / 2.0));
    EXPECT_FALSE(toggle_->isHoveringTrack());
    hoverAt(toggle_->trackFrame().center());
    EXPECT_TRUE(toggle_->isHoveringTrack());
    const auto hovered = toggle_->currentTrackColours();
    EXPECT_EQ(hovered.fill, QColor(48, 49, 55));
    EXPECT_EQ(hovered.stroke, QColor(70, 71, 75));
}

TEST(SwitchToggleColoursTest, TrackColoursFollowValueHoverAndFocus) {
    struct Case {
        bool on, hover, focused;
        QColor fill, stroke;
        qreal width;
    };
    const QColor blue(37, 99, 235);
    // The fill follows value and hover only. Focus changes the border alone, to its own colour and
    // a width of 1.5, and wins over the hover border.
    const Case cases[] = {
        {false, false, false, QColor(35, 38, 43), QColor(59, 60, 66), 1},
        {false, true, false, QColor(48, 49, 55), QColor(70, 71, 75), 1},
        {true, false, false, blue, blue, 1},
        // On, a hover looks the same as no hover.
        {true, true, false, blue, blue, 1},
        {false, true, true, QColor(48, 49, 55), QColor(220, 234, 255), 1.5},
        {true, false, true, blue, QColor(220, 234, 255), 1.5},
    };
    for (const Case& c : cases) {
        const auto colours = SwitchToggle::trackColours(c.on, c.hover, c.focused);
        EXPECT_EQ(colours.fill, c.fill) << c.on << c.hover << c.focused;
        EXPECT_EQ(colours.stroke, c.stroke) << c.on << c.hover << c.focused;
        EXPECT_EQ(colours.strokeWidth, c.width);
    }
}

TEST_F(SwitchToggleTest, ThumbJumpsWithReducedMotionAndEasesOtherwise) {
    {
        testing::ReducedMotionScope reduced(true);
        toggle_->setChecked(true);
        // The offset is measured from the middle of the track, so the thumb travels 15 in all,
        // from -7.5 when off to 7.5 when on.
        EXPECT_DOUBLE_EQ(toggle_->thumbOffset(), 7.5);
        toggle_->setChecked(false);
        EXPECT_DOUBLE_EQ(toggle_->thumbOffset(), -7.5);
    }
    testing::ReducedMotionScope animated(false);
    toggle_->setChecked(true);
    // Read right after the change, the thumb must not have arrived yet.
    EXPECT_LT(toggle_->thumbOffset(), 7.5);
    // The wait has to outlast the easing, so a slower animation needs a longer one. The thumb must
    // then rest on 7.5 itself, not just near it.
    testing::waitFor(300);
    EXPECT_DOUBLE_EQ(toggle_->thumbOffset(), 7.5);
}

TEST_F(SwitchToggleTest, AccessibilitySeesOneNamedCheckableSwitch) {
    testing::ReducedMotionScope reduced(true);
    // Qt owns the returned interface, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle_);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Depth of field"));
    // Label and track must not show up as separate children, or a screen reader would find more
    // than one element.
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);

    // Toggles through the interface as assistive technology would. The widget's value and the
    // state reported back must both follow.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle_->isChecked());
    EXPECT_TRUE(accessible->state().checked);
}

}  // namespace
}  // namespace mirel::widgets

/*
 * Drives the hover surface, inspector buttons and help bubbles with hand-made enter and leave
 * events, then reads their state back through getters such as currentScale(), currentOpacity() and
 * presentation(). The tests that need widgets share a fixture whose window parents what they
 * build, and most call showWindow() before they send events or read geometry. A ReducedMotionScope
 * held for a test or block decides whether a state change can be checked at once or needs a wait.
 * Bubble sizes are compared with font metrics taken at run time, so the expected numbers follow
 * the installed fonts.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <functional>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorHeaderActionButton.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// Delivers the event synchronously, so the widget has handled it when this returns. The real
// cursor is not moved, and sendEvent takes no ownership, which is why a stack event will do.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)),
                      widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

class InspectorKitTest : public ::testing::Test {
protected:
    // The application must exist before the first QWidget is constructed, so the window is made
    // second.
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 300);
    }
    void showWindow() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Owns, through Qt parenting, the widgets the tests create with plain new. As a fixture member
    // it outlives the locals of the test body, including motion scopes and stack bubbles.
    std::unique_ptr<QWidget> window_;
};

// Needs no fixture because look() is static and returns plain values. The second argument is tried
// at both ends, 0 and 1: when selected, both must give the same look.
TEST(HoverSurfaceLookTest, SelectionWinsOverHoverAndNothingIsDrawnAtRest) {
    using Look = WorkspaceInspectorHoverSurface::Look;
    const Look selected{withOpacity(Palette::workspaceAccent(), 0.18),
                        withOpacity(Palette::workspaceSelectionBorder(), 0.68)};
    EXPECT_EQ(WorkspaceInspectorHoverSurface::look(true, 0), selected);
    EXPECT_EQ(WorkspaceInspectorHoverSurface::look(true, 1), selected);
    EXPECT_EQ(WorkspaceInspectorHoverSurface::look(false, 1),
              (Look{withOpacity(Palette::control(), 0.92), std::nullopt}));
    // Only the alpha is pinned down; the colour behind a fully transparent fill may be anything.
    EXPECT_EQ(WorkspaceInspectorHoverSurface::look(false, 0).fill.alpha(), 0);
    EXPECT_FALSE(WorkspaceInspectorHoverSurface::look(false, 0).outline.has_value());
}

TEST_F(InspectorKitTest, DisabledControlsShowNoHoverUntilThePointerComesBack) {
    testing::ReducedMotionScope reduced(true);
    auto* button = new WorkspaceInspectorIconButton(28, window_.get());
    showWindow();

    button->setEnabled(false);
    enter(button);
    EXPECT_FALSE(button->isHovering());
    button->setEnabled(true);
    // The enter arrived while the button was disabled, and enabling it does not bring that hover
    // back. A fresh leave and enter pair is needed.
    EXPECT_FALSE(button->isHovering());
    leave(button);
    enter(button);
    EXPECT_TRUE(button->isHovering());
    leave(button);
    EXPECT_FALSE(button->isHovering());
}

TEST_F(InspectorKitTest, ScalingSurfacesGrowWithoutMovingTheirNeighbours) {
    testing::ReducedMotionScope reduced(true);
    auto* layout = new QHBoxLayout(window_.get());
    auto* scaling = new WorkspaceInspectorHoverSurface(new QLabel(QStringLiteral("A")));
    scaling->setScales(true);
    auto* still = new WorkspaceInspectorHoverSurface(new QLabel(QStringLiteral("B")));
    auto* neighbour = new QLabel(QStringLiteral("C"));
    layout->addWidget(scaling);
    layout->addWidget(still);
    layout->addWidget(neighbour);
    showWindow();
    // Taken after the window is shown, because the layout has assigned no final positions before
    // that.
    const QRect neighbourBefore = neighbour->geometry();

    enter(scaling);
    enter(still);
    EXPECT_DOUBLE_EQ(scaling->currentScale(), WorkspaceInspectorHoverSurface::kHoverScale);
    // This surface got the same enter event but never had setScales(true), so its scale stays at
    // 1.
    EXPECT_DOUBLE_EQ(still->currentScale(), 1.0);
    // Runs pending layout requests. Without this, a surface that grew by changing its size hint
    // could still pass, as the neighbour would not have been moved yet.
    QApplication::processEvents();
    EXPECT_EQ(neighbour->geometry(), neighbourBefore);

    // Disabling alone must reset the scale; no leave event is sent here.
    scaling->setEnabled(false);
    EXPECT_DOUBLE_EQ(scaling->currentScale(), 1.0);
}

TEST_F(InspectorKitTest, CompactSurfaceIsPaddedAndAtLeast28Square) {
    auto* content = new QWidget;
    content->setFixedSize(10, 10);
    auto* surface = WorkspaceInspectorHoverSurface::compact(content, window_.get());
    EXPECT_EQ(surface->layout()->contentsMargins(), QMargins(4, 4, 4, 4));
    // 10 pixels of content plus a margin of 4 on both sides makes 18. The 28 square checked next
    // is a separate floor, which lifts this small surface above its padded size.
    EXPECT_GE(surface->minimumSizeHint().width(), 18);
    EXPECT_EQ(surface->minimumSize(), QSize(28, 28));
}

TEST_F(InspectorKitTest, PressedButtonsDimTo72Percent) {
    auto* icon = new WorkspaceInspectorIconButton(28, window_.get());
    auto* action = new WorkspaceInspectorHeaderActionButton(QStringLiteral("Reset"), window_.get());
    showWindow();
    EXPECT_EQ(icon->sizeHint(), QSize(28, 28));
    EXPECT_GE(action->sizeHint().height(), 28);
    EXPECT_EQ(action->sizeHint().width(),
              QFontMetrics(action->font()).horizontalAdvance(QStringLiteral("Reset")) + 16);

    // The cast gives the list one element type, but currentOpacity() is not part of
    // QAbstractButton, so each check goes back to the concrete pointer. Opacity is read straight
    // after setDown() with no motion scope or wait, so dimming has to be immediate.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(icon), static_cast<QAbstractButton*>(action)}) {
        button->setDown(true);
        EXPECT_DOUBLE_EQ(button == icon ? icon->currentOpacity() : action->currentOpacity(), 0.72);
        button->setDown(false);
        EXPECT_DOUBLE_EQ(button == icon ? icon->currentOpacity() : action->currentOpacity(), 1.0);
    }
}

TEST_F(InspectorKitTest, SingleLineBubblesGrowAndWrappedOnesStopAtThreeLines) {
    const QString longText = QStringLiteral(
        "Moves the focus plane to whatever you click on the canvas, then blurs everything in "
        "front of it and behind it according to the aperture you chose for the lens.");
    WorkspaceImmediateHelpBubble single(longText, WorkspaceImmediateHelpTextLayout::singleLine());
    EXPECT_EQ(single.lineCount(), 1);
    // Wider than the fixture's 400 pixel window: a bubble built without a parent is sized by its
    // text alone.
    EXPECT_GT(single.panelSize().width(), 600);
    // One line of 14-pixel text with 8 pixels above and below, but never under 32.
    const int oneLine = std::max(
        32, static_cast<int>(std::ceil(QFontMetricsF(Typography::font(14)).height())) + 16);
    EXPECT_EQ(single.panelSize().height(), oneLine);

    WorkspaceImmediateHelpBubble wrapped(longText, WorkspaceImmediateHelpTextLayout::wrapped(180));
    // The text needs more room than three lines of 180 pixels offer, so this shows the cap rather
    // than the natural line count.
    EXPECT_EQ(wrapped.lineCount(), 3);
    // The wrapped width applies to the text; the panel adds 24 around it, giving 204.
    EXPECT_EQ(wrapped.panelSize().width(), 180 + 24);

    WorkspaceImmediateHelpBubble shortWrapped(QStringLiteral("Reset"),
                                              WorkspaceImmediateHelpTextLayout::wrapped(180));
    EXPECT_EQ(shortWrapped.lineCount(), 1);
    // Short text does not shrink a wrapped panel: it keeps the full 204 width and only its height
    // falls to one line.
    EXPECT_EQ(shortWrapped.panelSize(), QSize(204, oneLine));
}

// The owner covers y 120 to 147 and x 150 to 209, since QRect's bottom() and right() are the last
// pixels inside. Above, the panel top is therefore 120 - 40 = 80; below, its bottom is 147 + 40 =
// 187, which overlaps the sibling starting at y 150.
TEST_F(InspectorKitTest, HelpIsPlacedByItsPlacementAboveItsSiblings) {
    testing::ReducedMotionScope reduced(true);
    auto* owner = new QWidget(window_.get());
    owner->setGeometry(150, 120, 60, 28);
    auto* sibling = new QWidget(window_.get());
    sibling->setGeometry(100, 150, 200, 100);
    showWindow();
    auto* help = new WorkspaceImmediateHelp(owner, QStringLiteral("Reset to default"),
                                            WorkspaceImmediateHelpPlacement::above);

    struct Case {
        WorkspaceImmediateHelpPlacement placement;
        std::function<void(const QRect& panel)> check;
    };
    const QRect ownerRect = owner->geometry();
    const Case cases[] = {
        {WorkspaceImmediateHelpPlacement::above,
         [&](const QRect& panel) {
             EXPECT_EQ(panel.top(), ownerRect.top() - 40);
             // One pixel of slack, because centring widths of different parity rounds to whole
             // pixels.
             EXPECT_LE(std::abs(panel.center().x() - ownerRect.center().x()), 1);
         }},
        {WorkspaceImmediateHelpPlacement::aboveTrailing,
         [&](const QRect& panel) {
             EXPECT_EQ(panel.top(), ownerRect.top() - 40);
             EXPECT_EQ(panel.right(), ownerRect.right());
         }},
        {WorkspaceImmediateHelpPlacement::below,
         [&](const QRect& panel) {
             EXPECT_EQ(panel.bottom(), ownerRect.bottom() + 40);
             EXPECT_LE(std::abs(panel.center().x() - ownerRect.center().x()), 1);
         }},
    };
    for (const Case& c : cases) {
        help->setPlacement(c.placement);
        help->setPresented(true);
        ASSERT_NE(help->bubble(), nullptr);
        EXPECT_TRUE(help->bubble()->isVisible());
        EXPECT_DOUBLE_EQ(help->bubble()->presentation(), 1.0);
        // Qt keeps child widgets in stacking order, so the last child is the one painted on top.
        EXPECT_EQ(window_->children().last(), help->bubble()) << "drawn above its siblings";
        c.check(help->panelGeometryInWindow());
        help->setPresented(false);
        // Holds without a wait only because reduced motion is in force.
        EXPECT_FALSE(help->bubble()->isVisible());
    }

    // A wrapped bubble taller than one line keeps its gap instead of covering its owner.
    help->setHelpText(QStringLiteral(
        "Resets every lens setting of the camera to the value a new project starts with."));
    help->setTextLayout(WorkspaceImmediateHelpTextLayout::wrapped(160));
    help->setPlacement(WorkspaceImmediateHelpPlacement::above);
    help->setPresented(true);
    ASSERT_GT(help->bubble()->lineCount(), 1);
    // The 40 pixels span a one-line panel plus its gap, so a panel 32 high leaves 8. With that gap
    // a taller bubble above ends at 120 - 8 = 112, and one below starts at 148 + 8 = 156.
    const int gap = 40 - help->bubble()->oneLinePanelHeight();
    EXPECT_EQ(help->panelGeometryInWindow().bottom() + 1, ownerRect.top() - gap);
    // Changed while the bubble is presented, so the geometry has to follow without presenting it
    // again.
    help->setPlacement(WorkspaceImmediateHelpPlacement::below);
    EXPECT_EQ(help->panelGeometryInWindow().top(), ownerRect.bottom() + 1 + gap);
    help->setPresented(false);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(help->bubble());
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    // The bubble must not catch the pointer, or covering a widget would disturb the hover and
    // clicks beneath it.
    EXPECT_TRUE(help->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Near the window's edge the bubble is moved inside rather than cut.
    owner->move(window_->width() - owner->width(), 120);
    help->setHelpText(QStringLiteral("A rather long help text near the edge of the window"));
    help->setTextLayout(WorkspaceImmediateHelpTextLayout::singleLine());
    help->setPlacement(WorkspaceImmediateHelpPlacement::above);
    help->setPresented(true);
    // The owner now starts at x 340, so a long bubble centred on it would run past 399, the
    // window's last pixel column.
    EXPECT_LE(help->panelGeometryInWindow().right(), window_->width() - 1);
}

TEST_F(InspectorKitTest, BubblesAnimateInUnlessMotionIsReducedAndFollowHover) {
    auto* owner = new QWidget(window_.get());
    owner->setGeometry(150, 120, 60, 28);
    showWindow();
    auto* help = WorkspaceImmediateHelp::whileHovered(owner, QStringLiteral("Undo"));
    {
        // The braces end this scope before the reduced one begins, so the two settings do not
        // overlap.
        testing::ReducedMotionScope animated(false);
        enter(owner);
        ASSERT_TRUE(help->isPresented());
        EXPECT_TRUE(help->bubble()->isVisible());
        // Read before the event loop runs again, while the animation has not reached its end.
        EXPECT_LT(help->bubble()->presentation(), 1.0);
        testing::waitFor(300);
        EXPECT_DOUBLE_EQ(help->bubble()->presentation(), 1.0);
        leave(owner);
        // The presented flag drops with the leave event, whereas the bubble is expected to be
        // hidden only after the wait that follows.
        EXPECT_FALSE(help->isPresented());
        testing::waitFor(300);
        EXPECT_FALSE(help->bubble()->isVisible());
    }
    testing::ReducedMotionScope reduced(true);
    enter(owner);
    EXPECT_DOUBLE_EQ(help->bubble()->presentation(), 1.0);
    // Hiding the owner must withdraw the help too, although the test sends no leave event.
    owner->hide();
    EXPECT_FALSE(help->isPresented());
    EXPECT_FALSE(help->bubble()->isVisible());
}

// Chinese help comes from a fallback font taller than the Latin one: each line of the bubble is
// as tall as those glyphs, so lines neither crowd nor crop, single-line or wrapped.
TEST_F(InspectorKitTest, ChineseHelpLinesAreAsTallAsTheirGlyphs) {
    const QString chinese = QStringLiteral("拖移以移动相机 · 连按两下居中");
    // boundingRect() measures the glyphs really used, fallback font included, while height() would
    // describe only the primary font.
    const qreal glyphs = QFontMetricsF(Typography::font(14)).boundingRect(chinese).height();
    struct Case {
        WorkspaceImmediateHelpTextLayout layout;
        int lines;
    };
    for (const Case& testCase : {Case{WorkspaceImmediateHelpTextLayout::singleLine(), 1},
                                 Case{WorkspaceImmediateHelpTextLayout::wrapped(120), 2}}) {
        WorkspaceImmediateHelpBubble bubble(chinese, testCase.layout);
        ASSERT_EQ(bubble.lineCount(), testCase.lines);
        // Rounded up after multiplying: two lines of 19.6 give 39.2, so 40 + 16 = 56 is the least
        // height. More is allowed, since line spacing or the one-line minimum may add to it.
        EXPECT_GE(bubble.panelSize().height(), std::ceil(glyphs * testCase.lines) + 16)
            << testCase.lines << " line(s)";
    }
}

}  // namespace
}  // namespace mirel::widgets

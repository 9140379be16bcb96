#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "Mirel/Workspace/Labels/WorkspaceLabelPopoverPlacement.h"

namespace mirel::workspace {
namespace {

namespace Placement = WorkspaceLabelPopoverPlacement;

// A popover of 300 × 200 beside or below a 20 × 20 anchor, kept inside the anchor's window.
TEST(WorkspaceLabelPopoverPlacementTest, OpensWhereItFitsInsideTheWindow) {
    QWidget window;
    window.setGeometry(100, 100, 1000, 600);
    QWidget anchor(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // The window's content is the bound, never its frame or title bar.
    const QRect bounds = Placement::bounds(anchor, false);
    EXPECT_EQ(bounds, QRect(origin, window.size()));
    const QSize size(300, 200);
    struct Case {
        QPoint anchorAt;
        QPoint beside, below;
    };
    const Case cases[] = {
        // Room after the trailing edge and below.
        {{100, 200}, {126, 109}, {-40, 224}},
        // At the right edge: before the leading edge; no room below: above.
        {{900, 500}, {594, 400}, {700, 296}},
        // Near the top left: pushed down and right into the window.
        {{0, 5}, {26, 0}, {0, 29}},
    };
    for (const Case& c : cases) {
        anchor.setGeometry(QRect(c.anchorAt, QSize(20, 20)));
        const QPoint beside = Placement::beside(anchor, size, bounds) - origin;
        const QPoint below = Placement::below(anchor, size, bounds) - origin;
        EXPECT_EQ(beside, c.beside) << c.anchorAt.x() << "," << c.anchorAt.y();
        EXPECT_EQ(below, QPoint(std::max(0, c.below.x()), c.below.y()))
            << c.anchorAt.x() << "," << c.anchorAt.y();
        EXPECT_TRUE(bounds.contains(QRect(beside + origin, size)));
    }
}

// The editor moves off its label's place on the canvas: under a label above the devices, over
// one below them, and to the canvas's leading side for a label on their trailing side.
TEST(WorkspaceLabelPopoverPlacementTest, TheEditorLeavesItsLabelInView) {
    using Slot = scene::SceneDirectionalLabelSlot;
    const QRect bounds(0, 0, 1328, 918);
    const QSize size(560, 480);
    const QPoint beside(400, 100);
    struct Case {
        Slot slot;
        QPoint origin;
    };
    for (const Case& c : {Case{Slot::top, {400, 438}}, Case{Slot::bottom, {400, 0}},
                          Case{Slot::leftCenter, {400, 100}}, Case{Slot::rightCenter, {0, 100}},
                          Case{Slot::rightTop, {0, 438}}, Case{Slot::leftBottom, {400, 0}}}) {
        EXPECT_EQ(Placement::awayFromLabel(beside, size, bounds, c.slot), c.origin)
            << static_cast<int>(c.slot);
    }
}

}  // namespace
}  // namespace mirel::workspace

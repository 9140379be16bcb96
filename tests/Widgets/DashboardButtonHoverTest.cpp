/*
 * Tests the hover tint, the press dim and scale, and the rounded click area that the dashboard's
 * plain buttons get. The tint is a child surface driven by Enter and Leave events, while the dim
 * is a graphics effect on the button that is present during a press and gone afterwards. Tests
 * with reduced motion or a duration of 0 can check a result at once; the others first check that
 * the change has not finished and then wait for its end value.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;
using testing::ReducedMotionScope;

// Delivers the event before returning, so a test can check the effect on its next line without a
// real pointer.
void send(QWidget& widget, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&widget, &event);
}

// A surface that counts the presses that reach it.
class PressSurface final : public QWidget {
public:
    int presses = 0;

protected:
    // Qt passes a press that a child ignores on to its parent, so this counter shows which presses
    // the button turned down.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

TEST(DashboardButtonHover, TintsOnlyAHoveredEnabledButton) {
    struct Case {
        DashboardButtonHoverTone tone;
        QColor colour;
        double alpha;
    };
    for (const Case& c : {Case{DashboardButtonHoverTone::standard, Qt::black, 0.055},
                          Case{DashboardButtonHoverTone::inverted, Qt::white, 0.11},
                          Case{DashboardButtonHoverTone::accent, QColor(37, 99, 235), 0.10},
                          Case{DashboardButtonHoverTone::destructive, QColor(220, 38, 38), 0.10}}) {
        const QColor tint = dashboardButtonHoverTint(c.tone, true, true);
        EXPECT_EQ(tint.rgb(), c.colour.rgb());
        // The tolerance covers rounding to 8 bits: 0.055 of 255 is stored as 14, which reads back
        // as about 0.0549.
        EXPECT_NEAR(tint.alphaF(), c.alpha, 0.003);
        // Both flags have to be true; with either one false the tint is fully transparent,
        // whatever the tone.
        EXPECT_EQ(dashboardButtonHoverTint(c.tone, true, false).alpha(), 0);
        EXPECT_EQ(dashboardButtonHoverTint(c.tone, false, true).alpha(), 0);
    }
}

TEST(DashboardButtonHover, AStockButtonIsTintedWhileHoveredAndEnabledOnly) {
    ensureWidgetsTestApplication();
    ReducedMotionScope reduced(true);  // the tint then changes at once
    QPushButton button;
    button.setFlat(true);
    button.resize(40, 40);
    applyDashboardPlainButtonStyle(button, 8, DashboardButtonHoverTone::accent);
    DashboardButtonHoverModifier* hover = DashboardButtonHoverModifier::of(button);
    ASSERT_NE(hover, nullptr);
    // Applying the style alone paints no tint, so the later checks measure the hover and not a
    // starting colour.
    EXPECT_EQ(hover->currentTint().alpha(), 0);

    send(button, QEvent::Enter);
    EXPECT_TRUE(hover->isHovering());
    EXPECT_EQ(hover->currentTint(),
              dashboardButtonHoverTint(DashboardButtonHoverTone::accent, true, true));
    // The tint is drawn over the button's face, which lets the clicks through.
    const QImage face = button.grab().toImage();
    const QColor centre = face.pixelColor(20, 20);
    // A neutral face has equal channels. The accent tint (37, 99, 235) pulls blue above red, so
    // this shows that the tint was really painted.
    EXPECT_GT(centre.blue(), centre.red());

    send(button, QEvent::Leave);
    EXPECT_FALSE(hover->isHovering());
    EXPECT_EQ(hover->currentTint().alpha(), 0);

    // Disabled: entering leaves it unhovered and untinted.
    button.setEnabled(false);
    send(button, QEvent::Enter);
    EXPECT_FALSE(hover->isHovering());
    EXPECT_EQ(hover->currentTint().alpha(), 0);
    // childAt passes over widgets that are transparent to the mouse, so no child at the centre
    // means that the button itself gets the click.
    EXPECT_EQ(button.childAt(20, 20), nullptr);
}

TEST(DashboardButtonHover, TheHoverTintEasesInUnlessMotionIsReduced) {
    ensureWidgetsTestApplication();
    ReducedMotionScope reduced(false);
    QPushButton button;
    button.resize(40, 40);
    applyDashboardPlainButtonStyle(button, 8, DashboardButtonHoverTone::standard);
    DashboardButtonHoverModifier* hover = DashboardButtonHoverModifier::of(button);
    send(button, QEvent::Enter);
    // Checked before the event loop turns again, when the animation has just begun and cannot have
    // reached its end colour.
    EXPECT_LT(hover->currentTint().alpha(),
              dashboardButtonHoverTint(DashboardButtonHoverTone::standard, true, true).alpha());
    // Runs the event loop until the tint matches exactly, or fails after the macro's timeout.
    QTRY_COMPARE(hover->currentTint(),
                 dashboardButtonHoverTint(DashboardButtonHoverTone::standard, true, true));
}

TEST(DashboardButtonHover, APlainButtonDimsWhilePressedEvenWithReducedMotion) {
    ensureWidgetsTestApplication();
    ReducedMotionScope reduced(true);
    QPushButton button;
    button.resize(40, 40);
    applyDashboardPlainButtonStyle(button, 8, DashboardButtonHoverTone::standard);
    EXPECT_EQ(pressedOpacityOf(button), 1.0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_GT(pressedOpacityOf(button), 0.82);  // eases over 0.1 s
    // The dim is still eased under reduced motion, unlike the tint, so its end value has to be
    // waited for.
    QTRY_COMPARE(pressedOpacityOf(button), kDashboardPlainButtonPressedOpacity);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(pressedOpacityOf(button), 1.0);
}

TEST(DashboardButtonHover, AnUnanimatedDimJumpsBetweenItsTwoOpacities) {
    ensureWidgetsTestApplication();
    QPushButton button;
    button.resize(88, 44);
    // The arguments are the pressed opacity and a duration of 0, so no event loop is needed
    // between a press and its check.
    dimWhilePressed(button, 0.82, 0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pressedOpacityOf(button), 0.82);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pressedOpacityOf(button), 1.0);
}

// A disabled look (another opacity effect) stays while it holds the button; once it is gone the
// press dims again.
TEST(DashboardButtonHover, AnotherEffectIsLeftAloneAndTheDimReturnsAfterIt) {
    ensureWidgetsTestApplication();
    QPushButton button;
    button.resize(88, 44);
    dimWhilePressed(button, 0.82, 0);
    auto* disabledLook = new QGraphicsOpacityEffect(&button);
    disabledLook->setOpacity(0.52);
    button.setGraphicsEffect(disabledLook);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    // Setting a new graphics effect deletes the old one, so a dim that put its own effect in place
    // here would destroy the disabled look.
    EXPECT_EQ(button.graphicsEffect(), disabledLook);
    EXPECT_EQ(disabledLook->opacity(), 0.52);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(button.graphicsEffect(), disabledLook);

    // This deletes disabledLook, so the pointer must not be used from here on.
    button.setGraphicsEffect(nullptr);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pressedOpacityOf(button), 0.82);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    // At full opacity the dim takes its effect away again, leaving room for another one.
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

// A press in a corner outside the rounded rectangle neither clicks nor is taken by the button: it
// reaches the surface beneath. One inside the rounded rectangle clicks.
TEST(DashboardButtonHover, APlainButtonTakesClicksInsideItsRoundedRectangleOnly) {
    ensureWidgetsTestApplication();
    struct Case {
        QPoint position;
        bool clicks;
    };
    PressSurface surface;
    surface.resize(120, 40);
    // The button is a child of the surface, so a press it ignores travels up to the surface's
    // counter.
    auto* button = new QPushButton(&surface);
    button->setGeometry(0, 0, 100, 32);
    applyDashboardPlainButtonStyle(*button, 8, DashboardButtonHoverTone::standard);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The button is 100 by 32 with a radius of 8. The point (1, 1) is 7 off the corner's centre
    // (8, 8) both ways, about 9.9 away and so outside. The point (98, 30) is 6 off (92, 24) both
    // ways, about 8.5 away and still outside, while (93, 25) is about 1.4 away and clicks. The
    // points (50, 1) and (1, 16) lie on the straight edges.
    for (const Case& c :
         {Case{{1, 1}, false}, Case{{98, 30}, false}, Case{{1, 30}, false}, Case{{16, 16}, true},
          Case{{50, 1}, true}, Case{{1, 16}, true}, Case{{93, 25}, true}}) {
        SCOPED_TRACE(::testing::Message() << c.position.x() << "," << c.position.y());
        clicks = 0;
        surface.presses = 0;
        QTest::mouseClick(button, Qt::LeftButton, {}, c.position);
        EXPECT_EQ(clicks, c.clicks ? 1 : 0);
        EXPECT_EQ(surface.presses, c.clicks ? 0 : 1);
    }

    // Held inside and let go in a corner: the button lets go without a click, as off its edge.
    clicks = 0;
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 16));
    EXPECT_TRUE(button->isDown());
    // A move names no changed button but has to report the left one as held, because a Qt button
    // ignores moves without it.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), button->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    EXPECT_FALSE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);

    // A button whose whole frame is its target clicks in the corner too.
    QPushButton wholeFrame;
    wholeFrame.resize(28, 28);
    // With a radius of 7 the point (0, 0) would miss the rounded shape, so the click below shows
    // that the hit area is the whole rectangle.
    applyDashboardPlainButtonStyle(wholeFrame, 7, DashboardButtonHoverTone::accent,
                                   DashboardButtonHitArea::wholeRect);
    bool clicked = false;
    QObject::connect(&wholeFrame, &QPushButton::clicked, [&clicked] { clicked = true; });
    QTest::mouseClick(&wholeFrame, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(clicked);
}

// Black and bordered buttons shrink with the dim while held and come back at once on release.
TEST(DashboardButtonHover, APressScaleFollowsTheDimAndReturnsOnRelease) {
    ensureWidgetsTestApplication();
    QPushButton button;
    button.resize(120, 42);
    // The last argument is the scale at full press; the calls above that leave it out ask for a
    // dim alone.
    dimWhilePressed(button, 0.9, 0, 0.98);
    EXPECT_EQ(pressedScaleOf(button), 1.0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_DOUBLE_EQ(pressedScaleOf(button), 0.98);
    EXPECT_DOUBLE_EQ(pressedOpacityOf(button), 0.9);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(pressedScaleOf(button), 1.0);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

// The tint surface is drawn for sighted users only; the button is the one element.
TEST(DashboardButtonHover, TheTintSurfaceIsHiddenFromAssistiveTechnologies) {
    ensureWidgetsTestApplication();
    QPushButton button(QStringLiteral("Close"));
    button.resize(40, 40);
    // Applied without the plain button style, so the tint surface is the one direct child to find
    // below.
    DashboardButtonHoverModifier::apply(button, 8, DashboardButtonHoverTone::standard);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    auto* surface = button.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(surface, nullptr);
    // The surface has to be truly on screen here. Otherwise the invisible state checked below
    // would hold for any hidden widget and prove nothing.
    ASSERT_TRUE(surface->isVisible());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(surface);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_TRUE(element->text(QAccessible::Name).isEmpty());
}

}  // namespace
}  // namespace mirel::widgets

#include <gtest/gtest.h>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;
using testing::ReducedMotionScope;

void send(QWidget& widget, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(&widget, &event);
}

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
        EXPECT_NEAR(tint.alphaF(), c.alpha, 0.003);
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
    EXPECT_EQ(hover->currentTint().alpha(), 0);

    send(button, QEvent::Enter);
    EXPECT_TRUE(hover->isHovering());
    EXPECT_EQ(hover->currentTint(),
              dashboardButtonHoverTint(DashboardButtonHoverTone::accent, true, true));
    // The tint is drawn over the button's face, which lets the clicks through.
    const QImage face = button.grab().toImage();
    const QColor centre = face.pixelColor(20, 20);
    EXPECT_GT(centre.blue(), centre.red());

    send(button, QEvent::Leave);
    EXPECT_FALSE(hover->isHovering());
    EXPECT_EQ(hover->currentTint().alpha(), 0);

    // Disabled: entering leaves it unhovered and untinted.
    button.setEnabled(false);
    send(button, QEvent::Enter);
    EXPECT_FALSE(hover->isHovering());
    EXPECT_EQ(hover->currentTint().alpha(), 0);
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
    EXPECT_LT(hover->currentTint().alpha(),
              dashboardButtonHoverTint(DashboardButtonHoverTone::standard, true, true).alpha());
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
    QTRY_COMPARE(pressedOpacityOf(button), kDashboardPlainButtonPressedOpacity);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(pressedOpacityOf(button), 1.0);
}

TEST(DashboardButtonHover, AnUnanimatedDimJumpsBetweenItsTwoOpacities) {
    ensureWidgetsTestApplication();
    QPushButton button;
    button.resize(88, 44);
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
    EXPECT_EQ(button.graphicsEffect(), disabledLook);
    EXPECT_EQ(disabledLook->opacity(), 0.52);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(button.graphicsEffect(), disabledLook);

    button.setGraphicsEffect(nullptr);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pressedOpacityOf(button), 0.82);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace mirel::widgets

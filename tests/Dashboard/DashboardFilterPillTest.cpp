/*
 * Checks a filter pill's hover tint by reading one pixel of its rendered fill, and its pressed
 * opacity by simulating mouse input.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Motion.h"

namespace mirel::dashboard {
namespace {

// A point inside the pill's capsule, clear of its text and outline.
QRgb fillAt(DashboardFilterPill& pill) {
    pill.resize(pill.sizeHint());
    return pill.grab().toImage().pixel(10, 16);
}

void send(QWidget& widget, QEvent::Type type) {
    // sendEvent delivers synchronously without taking ownership, so a stack event suffices and the
    // widget has handled it on return.
    QEvent event(type);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(DashboardFilterPill, TintsOnHoverOnlyWhenEnabledAndDimsWhilePressed) {
    testing::ensureDashboardTestApplication();
    widgets::Motion::setReducedOverride(true);
    DashboardFilterPill pill("Apple", false);
    const QRgb resting = fillAt(pill);
    send(pill, QEvent::Enter);
    EXPECT_LT(qRed(fillAt(pill)), qRed(resting));
    send(pill, QEvent::Leave);
    pill.setEnabled(false);
    send(pill, QEvent::Enter);
    // Exact equality means that disabling alone must not alter the fill either.
    EXPECT_EQ(fillAt(pill), resting);
    // The override is static and would otherwise carry over into later tests.
    widgets::Motion::setReducedOverride(std::nullopt);

    DashboardFilterPill selected("Apple", true);
    // This pill never passes through fillAt, which sized the first one.
    selected.resize(selected.sizeHint());
    QTest::mousePress(&selected, Qt::LeftButton, {}, QPoint(10, 16));
    // Polls with events running, so the opacity need not change at once.
    QTRY_COMPARE(widgets::pressedOpacityOf(selected), widgets::kDashboardPlainButtonPressedOpacity);
    QTest::mouseRelease(&selected, Qt::LeftButton, {}, QPoint(10, 16));
    QTRY_COMPARE(widgets::pressedOpacityOf(selected), 1.0);
}

}  // namespace
}  // namespace mirel::dashboard

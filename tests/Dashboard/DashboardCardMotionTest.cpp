/*
 * Checks how a dashboard card reacts to hover and press, with each test run once with full and
 * once with reduced motion. The fixture sets the motion override before the card is shown and
 * clears it afterwards. The tests send events, wait until the progress value reaches its end, and
 * compare the card's geometry with its resting state. Reduced motion reaches the end at once and
 * leaves the size alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Widgets/Motion.h"

namespace mirel::dashboard {
namespace {

using testing::waitUntil;

class DashboardCardMotionTest : public ::testing::TestWithParam<bool> {
protected:
    // Members are built before this body runs, so the card already exists here.
    DashboardCardMotionTest() {
        widgets::Motion::setReducedOverride(GetParam());
        card.resize(272, card.heightForWidth(272));
        card.show();
    }
    // The override is static, so it would otherwise carry over into later tests in the same
    // process.
    ~DashboardCardMotionTest() override { widgets::Motion::setReducedOverride(std::nullopt); }

    // sendEvent delivers the event before it returns, so a test can check the progress right after
    // this call, whatever the real pointer does.
    void hover(bool inside) {
        if (inside) {
            QEnterEvent event(QPointF(10, 10), QPointF(10, 10), card.mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(&card, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(&card, &event);
        }
    }

    // Must stay above card: members are initialised in the order of declaration, and a widget
    // needs the application object first. The comma expression makes the call and stores true.
    bool applicationReady_ = (testing::ensureDashboardTestApplication(), true);
    DashboardCard card{nullptr, "iphone"};
};

TEST_P(DashboardCardMotionTest, HoverLiftsAndGrowsUnlessMotionIsReduced) {
    const bool reduced = GetParam();
    const QRectF resting = card.surfaceRect();
    hover(true);
    // Reduced motion: the hover state (and its shadow) arrives at once.
    EXPECT_EQ(card.hoverProgress() == 1.0, reduced);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 1.0; }));
    const QRectF hovered = card.surfaceRect();
    if (reduced) {
        EXPECT_EQ(hovered, resting);
    } else {
        // Smaller y is higher, so the card rises by 2 points. It also grows by 0.8 %: a width of
        // 200 becomes 201.6.
        EXPECT_NEAR(hovered.center().y(), resting.center().y() - 2, 0.01);
        EXPECT_NEAR(hovered.width(), resting.width() * 1.008, 0.01);
    }
    hover(false);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 0.0; }));
    EXPECT_EQ(card.surfaceRect(), resting);
}

TEST_P(DashboardCardMotionTest, ThePreviewFillsItsClippedFrameAndZoomsOnHoverUnlessReduced) {
    const bool reduced = GetParam();
    EXPECT_EQ(card.height(), DashboardCard::kInsetTop + 128 + 68 + DashboardCard::kInsetBottom);
    const QRect frame = card.previewFrame();
    EXPECT_EQ(frame.height(), 127);  // inside the surface's 1-point border
    EXPECT_EQ(frame.width(), 272 - 2 * DashboardCard::kInsetX - 2);
    EXPECT_EQ(card.previewPicture(), frame);
    hover(true);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 1.0; }));
    const QRect zoomed = card.previewPicture();
    if (reduced) {
        EXPECT_EQ(zoomed.size(), frame.size());
    } else {
        // The picture is a whole-number rectangle, so it may be off by a point: 127 × 1.025 is
        // 130.175.
        EXPECT_NEAR(zoomed.width(), frame.width() * 1.025, 1);
        EXPECT_NEAR(zoomed.height(), frame.height() * 1.025, 1);
        EXPECT_NEAR(zoomed.center().x(), card.previewFrame().center().x(), 1);
    }
    // The frame itself never grows beyond the preview's 128 points.
    EXPECT_EQ(card.previewFrame().height(), 127);
    hover(false);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 0.0; }));
}

TEST_P(DashboardCardMotionTest, PressDimsAlwaysAndShrinksOnlyWithMotion) {
    const bool reduced = GetParam();
    const QRectF resting = card.surfaceRect();
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    // Reduced motion: the dim arrives at once; otherwise it eases in.
    EXPECT_EQ(card.pressProgress() == 1.0, reduced);
    ASSERT_TRUE(waitUntil([&] { return card.pressProgress() == 1.0; }));
    // Compares two truth values, so the width must shrink with full motion and must not with
    // reduced motion.
    EXPECT_EQ(card.surfaceRect().width() < resting.width(), !reduced);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(card.pressProgress() == 0.0, reduced);
    ASSERT_TRUE(waitUntil([&] { return card.pressProgress() == 0.0; }));
}

INSTANTIATE_TEST_SUITE_P(Motion, DashboardCardMotionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

}  // namespace
}  // namespace mirel::dashboard

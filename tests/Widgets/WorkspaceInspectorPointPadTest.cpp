/*
 * Drives a two-handle pad with simulated mouse and key events and checks what it reports to its
 * receiver. RecordingPad logs the order of the callbacks, keeps the previewed points and feeds
 * each preview back through setPoints, as a receiver that accepts the edit would. The cases cover
 * a finished drag, a cancelled one, and arrow keys and geometry on a pad with no usable room.
 */
#include "Mirel/Widgets/WorkspaceInspectorPointPad.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

class WorkspaceInspectorPointPadTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetsTestApplication(); }
};

// A pad that draws nothing of its own and records what it reports.
class RecordingPad final : public WorkspaceInspectorPointPad {
public:
    // The base is constructed before log and previews, so these callbacks may run only once
    // construction has finished.
    RecordingPad()
        : WorkspaceInspectorPointPad({[this] { log.push_back("began"); },
                                      [this](QPointF a, QPointF b) {
                                          previews.push_back({a, b});
                                          log.push_back("preview");
                                          setPoints(a, b);  // the receiver shows what it took
                                      },
                                      [this] { log.push_back("ended"); }}) {}
    QString accessibleValueText() const override { return {}; }
    void accessibleAdjust(int direction) override { adjusted += direction; }

    std::vector<std::string> log;
    std::vector<std::pair<QPointF, QPointF>> previews;
    int adjusted = 0;

protected:
    void paintBackdrop(QPainter&, const QRectF&) override {}
};

TEST_F(WorkspaceInspectorPointPadTest, ADragMovesTheNearerHandleWithinThePadAndEndsOnce) {
    RecordingPad pad;
    pad.resize(72, 72);  // usable extent 56, inset 8
    pad.setPoints({0, 0.5}, {1, 0.5});
    pad.show();

    // Nearer the second handle (at 64, 36).
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(60, 30));
    // (36 - 8) / 56 = 0.5 across and (8 - 8) / 56 = 0 down, hence (0.5, 0) in the second preview.
    QTest::mouseMove(&pad, QPoint(36, 8));
    QTest::mouseMove(&pad, QPoint(200, -40));  // outside the pad: clamped to its edge
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(200, -40));

    // The press itself previews, so a press and two moves give three previews and the release adds
    // none. An end also comes before the drag begins, so a receiver has to accept one that no
    // "began" preceded.
    EXPECT_EQ(pad.log, (std::vector<std::string>{"ended", "began", "preview", "preview", "preview",
                                                 "ended"}));
    ASSERT_EQ(pad.previews.size(), 3u);
    for (const auto& [first, second] : pad.previews)
        EXPECT_EQ(first, QPointF(0, 0.5));  // the other handle never moves
    EXPECT_EQ(pad.previews[1].second, QPointF(0.5, 0));
    EXPECT_EQ(pad.previews[2].second, QPointF(1, 0));
    EXPECT_FALSE(pad.isDragging());

    // Halfway between both handles grabs the first.
    pad.setPoints({0, 0}, {1, 0});
    pad.log.clear();
    pad.previews.clear();
    // The handles lie at (8, 8) and (64, 8), each 28 pixels from the press.
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(36, 8));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(36, 8));
    ASSERT_EQ(pad.previews.size(), 1u);
    EXPECT_EQ(pad.previews[0].first, QPointF(0.5, 0));
    EXPECT_EQ(pad.previews[0].second, QPointF(1, 0));
}

TEST_F(WorkspaceInspectorPointPadTest, EscapeOrHidingRestoresTheDragsStartWithoutASecondEnd) {
    for (const bool byHiding : {false, true}) {
        RecordingPad pad;
        pad.resize(72, 72);
        pad.setPoints({0.25, 0.25}, {0.75, 0.75});
        pad.show();
        // The handles are drawn at (22, 22) and (50, 50), so this press takes the first.
        QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(&pad, QPoint(30, 50));
        ASSERT_TRUE(pad.isDragging());
        if (byHiding)
            pad.hide();
        else
            QTest::keyClick(&pad, Qt::Key_Escape);
        EXPECT_FALSE(pad.isDragging());
        // Cancelling sends one more preview with both starting points, which lets a receiver that
        // stored the earlier ones go back.
        EXPECT_EQ(pad.previews.back(), std::make_pair(QPointF(0.25, 0.25), QPointF(0.75, 0.75)));
        EXPECT_EQ(pad.log.back(), "ended");
        // The cancel has already reported the end, so the late release must leave the log as it
        // is.
        const std::size_t count = pad.log.size();
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(30, 50));
        EXPECT_EQ(pad.log.size(), count) << "byHiding " << byHiding;
    }
}

TEST_F(WorkspaceInspectorPointPadTest, ArrowKeysAdjustAndTinyPadsNeverDivideByZero) {
    RecordingPad pad;
    pad.setMinimumSize(0, 0);  // below its own minimum, as a squeezed layout could make it
    pad.resize(16, 12);
    pad.show();
    QTest::keyClick(&pad, Qt::Key_Right);
    QTest::keyClick(&pad, Qt::Key_Up);
    QTest::keyClick(&pad, Qt::Key_Left);
    EXPECT_EQ(pad.adjusted, 1);
    // The insets take 16 pixels, more than the height of 12. The expected values fit an extent
    // held at 1: (8.5 - 8) / 1 = 0.5, and (3 - 8) / 1 = -5 is clamped to 0.
    const QPointF unit = pad.unitPoint({8.5, 3});
    EXPECT_TRUE(std::isfinite(unit.x()) && std::isfinite(unit.y()));
    EXPECT_EQ(unit, QPointF(0.5, 0));
    // Points read from a document far outside the square are drawn at most two extents out.
    EXPECT_EQ(pad.displayPoint({-7, 9}), QPointF(8 - 2, 8 + 3));
}

}  // namespace
}  // namespace mirel::widgets

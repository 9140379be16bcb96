#include <gtest/gtest.h>

#include <QImage>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"

namespace mirel::dashboard {
namespace {

// A point inside the pill's capsule, clear of its text and outline.
QRgb fillAt(DashboardFilterPill& pill) {
    pill.resize(pill.sizeHint());
    return pill.grab().toImage().pixel(10, 16);
}

TEST(DashboardFilterPill, TintsOnHoverOnlyWhenEnabledAndDimsWhilePressed) {
    testing::ensureDashboardTestApplication();
    DashboardFilterPill pill("Apple", false);
    const QRgb resting = fillAt(pill);
    pill.setAttribute(Qt::WA_UnderMouse, true);
    const QRgb hovered = fillAt(pill);
    EXPECT_LT(qRed(hovered), qRed(resting));
    pill.setEnabled(false);
    EXPECT_EQ(fillAt(pill), resting);

    DashboardFilterPill selected("Apple", true);
    const QRgb dark = fillAt(selected);
    selected.setDown(true);
    // Pressed, the dark capsule is drawn at 82 % over the lighter background behind it.
    EXPECT_GT(qRed(fillAt(selected)), qRed(dark));
}

}  // namespace
}  // namespace mirel::dashboard

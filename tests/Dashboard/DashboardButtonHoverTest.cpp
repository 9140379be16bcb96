/*
 * Checks the hover tint of dashboard buttons in two ways: as the colour and opacity the tint
 * function returns, and as a pixel of a drawn filter pill. The pixel test compares one point
 * before and after a change of state, so it needs no exact colours.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/Views/DashboardButtonHover.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"

namespace mirel::dashboard {
namespace {

// A point inside the pill's capsule, clear of its text and outline.
QRgb fillAt(DashboardFilterPill& pill) {
    // The sampled point is fixed and grab draws the pill at its current size, so the size has to
    // be set first.
    pill.resize(pill.sizeHint());
    return pill.grab().toImage().pixel(10, 16);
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
        // The tolerance is smaller than one step of an 8-bit alpha, which is about 0.0039.
        EXPECT_NEAR(tint.alphaF(), c.alpha, 0.003);
        EXPECT_EQ(dashboardButtonHoverTint(c.tone, true, false).alpha(), 0);
        EXPECT_EQ(dashboardButtonHoverTint(c.tone, false, true).alpha(), 0);
    }
}

TEST(DashboardButtonHover, FilterPillTintsOnHoverOnlyWhenEnabledAndDimsWhilePressed) {
    testing::ensureDashboardTestApplication();
    DashboardFilterPill pill("Apple", false);
    const QRgb resting = fillAt(pill);
    // Marks the pill as hovered without a real pointer. A darker fill shows as a lower red value.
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

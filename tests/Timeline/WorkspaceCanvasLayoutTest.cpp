/*
 * Checks how a canvas is scaled to fit a container and centred in it, and which sizes result when
 * the inputs leave no usable ratio or room.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Mirel/Timeline/Layout/WorkspaceCanvasLayout.h"

namespace mirel::timeline {
namespace {

TEST(WorkspaceCanvasLayoutTest, FitsTheCanvasInsideTheMargin) {
    const WorkspaceCanvasLayout layout(1000, 800, 1920, 1080);
    // 1.2% of the shorter side, 800, comes off both ends: 1000 - 2 * 9.6 = 980.8.
    EXPECT_DOUBLE_EQ(WorkspaceCanvasLayout::margin(1000, 800), 9.6);
    EXPECT_NEAR(layout.width, 980.8, 1e-9);
    EXPECT_NEAR(layout.height, 551.7, 0.05);
    EXPECT_DOUBLE_EQ(layout.centerX, 500);
    EXPECT_DOUBLE_EQ(layout.centerY, 400);

    // Height-limited: a tall container keeps the height of the available area.
    const WorkspaceCanvasLayout tall(400, 1000, 1000, 1000);
    EXPECT_NEAR(tall.width, 384, 1e-9);
    EXPECT_NEAR(tall.height, 384, 1e-9);
}

TEST(WorkspaceCanvasLayoutTest, MarginAndDegenerateSizes) {
    // 0.012 * 500 = 6 is raised to 8, and 0.012 * 1500 = 18 is lowered to 12.
    EXPECT_DOUBLE_EQ(WorkspaceCanvasLayout::margin(500, 500), 8);
    EXPECT_DOUBLE_EQ(WorkspaceCanvasLayout::margin(2000, 1500), 12);
    EXPECT_DOUBLE_EQ(WorkspaceCanvasLayout::margin(std::nan(""), 500), 8);

    const WorkspaceCanvasLayout flat(1000, 800, 1920, 0);
    EXPECT_GT(flat.width, 0);
    EXPECT_NEAR(flat.width / flat.height, 1920, 1e-6);
    // The ratio 1 / 100000 is held at 0.01.
    const WorkspaceCanvasLayout tall(1000, 800, 1, 100000);
    EXPECT_NEAR(tall.width / tall.height, 0.01, 1e-12);
    // Two margins of 8 exceed the 10 available, yet the size must stay positive.
    const WorkspaceCanvasLayout tiny(10, 10, 16, 9);
    EXPECT_GT(tiny.width, 0);
    EXPECT_GT(tiny.height, 0);
}

}  // namespace
}  // namespace mirel::timeline

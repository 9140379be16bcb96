/*
 * Checks when the background preview draws a checkerboard, which pixels it paints, and that it
 * stays out of the way of the mouse and of assistive technologies. The first test puts a table of
 * settings to the static decision function; the others build the widget and inspect it directly.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <functional>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetID.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundPreview.h"

namespace mirel::workspace {
namespace {

using Mode = scene::SceneBackgroundMode;

// The decision follows the active mode: a gradient looks at the alpha of its ends, an image or
// video at the colour beneath it, and the sky at whether it serves as background.
TEST(WorkspaceBackgroundPreviewTest, TheCheckerboardShowsWhereTheBackgroundMayBeSeeThrough) {
    struct Case {
        const char* name;
        // Applied to fresh settings, so a case states just what sets it apart.
        std::function<void(scene::SceneBackgroundSettings&)> change;
        bool grid;
    };
    const std::vector<Case> cases{
        {"opaque colour", [](auto& s) { s.mode = Mode::color; }, false},
        {"half-transparent colour",
         [](auto& s) {
             s.mode = Mode::color;
             s.color.alpha = 0.5;
         },
         true},
        {"linear end see-through",
         [](auto& s) {
             s.mode = Mode::linear;
             s.linear.endColor.alpha = 0.2;
         },
         true},
        {"radial start see-through",
         [](auto& s) {
             s.mode = Mode::radial;
             s.radial.startColor.alpha = 0;
         },
         true},
        {"unknown preset",
         [](auto& s) {
             s.mode = Mode::gradientPreset;
             // A preset that cannot be found offers no colours to judge, so it counts as
             // see-through.
             s.gradientPreset.presetID = scene::SceneGradientPresetID{"No such preset"};
         },
         true},
        {"image on an opaque colour", [](auto& s) { s.mode = Mode::image; }, false},
        {"video on a clear colour",
         [](auto& s) {
             s.mode = Mode::video;
             s.color.alpha = 0;
         },
         true},
        {"sky shown", [](auto& s) { s.mode = Mode::sky; }, false},
        {"sky not used as background",
         [](auto& s) {
             s.mode = Mode::sky;
             s.sky.useAsBackground = false;
         },
         true},
        {"transparent",
         [](auto& s) {
             s.mode = Mode::transparent;
             // The colour is clear, yet no checkerboard is wanted: this mode is drawn as black, as
             // the pixel test below shows.
             s.color.alpha = 0;
         },
         false},
    };
    for (const Case& c : cases) {
        scene::SceneBackgroundSettings settings;
        // Set here so that the sky cases do not depend on the default; the case that needs it off
        // turns it off itself.
        settings.sky.useAsBackground = true;
        c.change(settings);
        EXPECT_EQ(WorkspaceBackgroundPreview::showsTransparencyGrid(settings), c.grid) << c.name;
    }
}

// Draws the preview into an image that starts out clear, so a pixel with alpha 0 afterwards is one
// the preview left alone.
QImage render(const scene::SceneBackgroundSettings& settings) {
    WorkspaceBackgroundPreview preview;
    preview.resize(100, 30);
    preview.setSettings(settings);
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // As a child widget draws it: without a window background of its own.
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(WorkspaceBackgroundPreviewTest, DrawsBlackTheCheckerboardOrNothing) {
    scene::SceneBackgroundSettings settings;
    settings.mode = Mode::transparent;
    EXPECT_EQ(render(settings).pixelColor(50, 15), QColor(Qt::black));

    settings.mode = Mode::color;
    settings.color.alpha = 1;
    // An opaque colour needs nothing from the preview, so the middle pixel is still clear.
    EXPECT_EQ(render(settings).pixelColor(50, 15).alpha(), 0);

    settings.color.alpha = 0.5;
    const QImage grid = render(settings);
    // Positions 3 and 17 lie in neighbouring cells along both axes. Moving one cell changes the
    // shade and moving diagonally keeps it, so (17, 17) is dark again.
    const QColor dark = grid.pixelColor(3, 3);  // the top-left cell is dark
    EXPECT_LT(dark.red(), 245);
    EXPECT_EQ(grid.pixelColor(17, 3), QColor(Qt::white));
    EXPECT_EQ(grid.pixelColor(17, 17), dark);
    EXPECT_EQ(grid.pixelColor(3, 17), QColor(Qt::white));

    // 100 × 30 points: 8 columns and 3 rows, 12 dark cells.
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The cells alternate, so a row of 8 has 4 dark ones, and 3 rows make 12. The count is what
    // paint() returns; the image is never read.
    EXPECT_EQ(WorkspaceTransparencyGrid::paint(painter, QRectF(0, 0, 100, 30)), 12);
}

TEST(WorkspaceBackgroundPreviewTest, TakesNoInputAndIsHiddenFromAssistiveTechnologies) {
    WorkspaceBackgroundPreview preview;
    // With this attribute, mouse events go to whatever lies beneath the preview.
    EXPECT_TRUE(preview.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Qt keeps ownership of the interface it returns, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&preview);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
}

}  // namespace
}  // namespace mirel::workspace

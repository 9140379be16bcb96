/*
 * Paints the layer beneath the canvas from a copy of the background settings. setSettings stores a
 * changed copy and schedules a repaint, and paintEvent hands it to the static paint. That function
 * asks showsTransparencyGrid whether the checkerboard is due. Decision and painting depend on
 * their arguments alone, so both work without a widget.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundPreview.h"

#include <QPainter>
#include <QRectF>
#include <cmath>

#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::workspace {

int WorkspaceTransparencyGrid::paint(QPainter& painter, const QRectF& area) {
    painter.fillRect(area, Qt::white);
    // Rounded up so that a partial cell is covered as well: a width of 100 gives 8 columns, the
    // last starting at 98.
    const int columns = static_cast<int>(std::ceil(area.width() / kCellSize));
    const int rows = static_cast<int>(std::ceil(area.height() / kCellSize));
    QColor dark(Qt::black);
    dark.setAlphaF(0.08);
    int filled = 0;
    // Even rows start at column 0, odd ones at column 1. Two rows of three columns fill 2 + 1 = 3
    // cells.
    for (int i = 0; i < rows; ++i)
        for (int j = (i % 2 == 0 ? 0 : 1); j < columns; j += 2) {
            painter.fillRect(QRectF(area.left() + kCellSize * j, area.top() + kCellSize * i,
                                    kCellSize, kCellSize),
                             dark);
            ++filled;
        }
    return filled;
}

WorkspaceBackgroundPreview::WorkspaceBackgroundPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // A backdrop only: assistive technologies have nothing to read in it.
    widgets::markAccessibleHidden(this);
}

void WorkspaceBackgroundPreview::setSettings(const scene::SceneBackgroundSettings& settings) {
    if (settings_ == settings)
        return;
    settings_ = settings;
    update();
}

bool WorkspaceBackgroundPreview::showsTransparencyGrid(
    const scene::SceneBackgroundSettings& settings) {
    using Mode = scene::SceneBackgroundMode;
    switch (settings.mode) {
        case Mode::color:
        case Mode::image:
        case Mode::desktopImage:
        case Mode::video:
            // The media modes are judged by the colour's alpha too; the media file itself is not
            // examined.
            return settings.color.alpha < 1;
        case Mode::linear:
            // One see-through end is enough: alphas of 1 and 0.5 show the grid.
            return settings.linear.startColor.alpha < 1 || settings.linear.endColor.alpha < 1;
        case Mode::radial:
            return settings.radial.startColor.alpha < 1 || settings.radial.endColor.alpha < 1;
        case Mode::gradientPreset:
            return scene::SceneBackgroundTransparencyProjection::presetMayContainTransparency(
                settings.gradientPreset.presetID);
        case Mode::sky:
            return !settings.sky.useAsBackground;
        // This mode is painted solid black instead, so drawsLayer has to test for it separately.
        case Mode::transparent:
            return false;
    }
    return false;
}

bool WorkspaceBackgroundPreview::drawsLayer(const scene::SceneBackgroundSettings& settings) {
    return settings.mode == scene::SceneBackgroundMode::transparent ||
           showsTransparencyGrid(settings);
}

void WorkspaceBackgroundPreview::paint(QPainter& painter, const QRectF& area,
                                       const scene::SceneBackgroundSettings& settings) {
    if (settings.mode == scene::SceneBackgroundMode::transparent)
        painter.fillRect(area, Qt::black);
    else if (showsTransparencyGrid(settings))
        WorkspaceTransparencyGrid::paint(painter, area);
}

void WorkspaceBackgroundPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), settings_);
}

}  // namespace mirel::workspace

#pragma once

#include <QWidget>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

class QPainter;
class QRectF;

namespace mirel::workspace {

// The checkerboard that marks where a background lets what lies below show through: white, with
// every other 14-point cell (the top-left one first) darkened to black at 8 % opacity.
class WorkspaceTransparencyGrid {
public:
    static constexpr double kCellSize = 14;
    // Paints the grid over `area`; returns how many dark cells it filled.
    static int paint(QPainter& painter, const QRectF& area);
};

// The bottom layer of the workspace canvas, under the transparent 3D view: black for a
// transparent background, the checkerboard where the background may be see-through, nothing
// otherwise. Takes no input (mouse events pass to what lies above). The live canvas draws the
// same layer beneath its own picture through `paint`, since an OpenGL view hides the widgets
// below it. Main thread only.
class WorkspaceBackgroundPreview final : public QWidget {
public:
    explicit WorkspaceBackgroundPreview(QWidget* parent = nullptr);

    void setSettings(const scene::SceneBackgroundSettings& settings);
    const scene::SceneBackgroundSettings& settings() const { return settings_; }
    // Whether `settings` shows the checkerboard.
    static bool showsTransparencyGrid(const scene::SceneBackgroundSettings& settings);
    // Whether the layer draws anything at all for `settings`.
    static bool drawsLayer(const scene::SceneBackgroundSettings& settings);
    // Paints the layer for `settings` over `area` with the painter's composition mode.
    static void paint(QPainter& painter, const QRectF& area,
                      const scene::SceneBackgroundSettings& settings);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    scene::SceneBackgroundSettings settings_;
};

}  // namespace mirel::workspace

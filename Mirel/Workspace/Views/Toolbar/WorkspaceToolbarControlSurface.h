#pragma once

#include <QColor>
#include <optional>

class QPainter;
class QRectF;

namespace mirel::workspace {

// The colours of a workspace toolbar control by state: prominent (the accent fill) wins over
// selected (an accent tint), which wins over idle (clear, or the elevated panel while hovered).
struct WorkspaceToolbarControlSurface {
    struct Colours {
        QColor foreground;
        QColor background;  // transparent for none
        QColor border;      // transparent for none
    };

    bool isProminent = false;
    bool isSelected = false;
    bool isHovered = false;
    double cornerRadius = 8;
    std::optional<QColor> idleForegroundColor;

    Colours colours() const;
    // The colours part way between the resting (0) and hovered (1) look.
    Colours colours(double hoverProgress) const;
    // Fills and strokes the rounded rectangle `rect`.
    void paint(QPainter& painter, const QRectF& rect, const Colours& colours) const;
};

}  // namespace mirel::workspace

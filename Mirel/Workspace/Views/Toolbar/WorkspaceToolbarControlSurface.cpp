/*
 * Picks a control's three colours from its state, blends them while the hover animation runs, and
 * paints the rounded background and border. The overload without arguments gives the fixed look
 * for the current flags; the one with a progress calls it twice and mixes the results. Painting
 * takes finished colours, so the caller can use the same foreground for its icon and title.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControlSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "Mirel/Widgets/Palette.h"

namespace mirel::workspace {

namespace {

using widgets::Palette;
using widgets::withOpacity;

constexpr qreal kProminentBorderOpacity = 0.52;
constexpr qreal kSelectedBorderOpacity = 0.42;
constexpr qreal kSelectedHoveredFillOpacity = 0.24;
constexpr qreal kToolbarSelectedFillOpacity = 0.16;
constexpr qreal kBorderWidth = 0.5;

// Blends each channel linearly, alpha included. Halfway from transparent to an opaque fill this
// gives the fill's own hue at half opacity.
QColor mix(const QColor& from, const QColor& to, double progress) {
    const auto blend = [progress](double a, double b) { return a + (b - a) * progress; };
    // A transparent end keeps the other end's hue so that fading in does not pass through black.
    const QColor start = from.alpha() == 0 ? withOpacity(to, 0) : from;
    const QColor end = to.alpha() == 0 ? withOpacity(from, 0) : to;
    return QColor::fromRgbF(static_cast<float>(blend(start.redF(), end.redF())),
                            static_cast<float>(blend(start.greenF(), end.greenF())),
                            static_cast<float>(blend(start.blueF(), end.blueF())),
                            static_cast<float>(blend(start.alphaF(), end.alphaF())));
}

}  // namespace

// The order of the tests sets the precedence. In each state hovering changes only the background,
// so the foreground and border hold still during the animation. The idle foreground override has
// no effect on prominent or selected controls.
WorkspaceToolbarControlSurface::Colours WorkspaceToolbarControlSurface::colours() const {
    if (isProminent) {
        return {Palette::onWorkspaceAccent(),
                isHovered ? Palette::workspaceAccentEmphasis() : Palette::workspaceAccent(),
                withOpacity(Palette::workspaceSelectionBorder(), kProminentBorderOpacity)};
    }
    if (isSelected) {
        return {Palette::workspaceAccentEmphasis(),
                withOpacity(Palette::workspaceAccent(),
                            isHovered ? kSelectedHoveredFillOpacity : kToolbarSelectedFillOpacity),
                withOpacity(Palette::workspaceSelectionBorder(), kSelectedBorderOpacity)};
    }
    return {idleForegroundColor.value_or(Palette::textPrimary()),
            isHovered ? Palette::elevatedPanel() : QColor(Qt::transparent),
            QColor(Qt::transparent)};
}

WorkspaceToolbarControlSurface::Colours WorkspaceToolbarControlSurface::colours(
    double hoverProgress) const {
    // Works on two copies, so this object stays unchanged and its own isHovered is ignored. For a
    // selected control the fill opacity runs from 0.16 to 0.24 and passes 0.20 at a progress of
    // 0.5.
    WorkspaceToolbarControlSurface resting = *this;
    resting.isHovered = false;
    WorkspaceToolbarControlSurface hovered = *this;
    hovered.isHovered = true;
    const Colours from = resting.colours();
    const Colours to = hovered.colours();
    return {mix(from.foreground, to.foreground, hoverProgress),
            mix(from.background, to.background, hoverProgress),
            mix(from.border, to.border, hoverProgress)};
}

void WorkspaceToolbarControlSurface::paint(QPainter& painter, const QRectF& rect,
                                           const Colours& colours) const {
    QPainterPath path;
    // A stroke is centred on its path, so the path is moved in by half the border width, 0.25, to
    // keep the outer half of the border inside the rectangle.
    const QRectF inset =
        rect.adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    path.addRoundedRect(inset, cornerRadius, cornerRadius);
    // Saved and restored so that the pen, brush and render hint set here do not carry over into
    // what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (colours.background.alpha() > 0) {
        painter.fillPath(path, colours.background);
    }
    if (colours.border.alpha() > 0) {
        painter.setPen(QPen(colours.border, kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

}  // namespace mirel::workspace

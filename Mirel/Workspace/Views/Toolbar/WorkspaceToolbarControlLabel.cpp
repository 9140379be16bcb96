/*
 * Turns the label style into what is shown, derives the control's size from that, and passes the
 * state on to the surface that colours it.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControlLabel.h"

namespace mirel::workspace {

// An unset style differs from titleOnly, so it shows the icon.
bool WorkspaceToolbarControlLabel::showsIcon() const {
    return labelStyle != WorkspaceToolbarLabelStyle::titleOnly;
}

bool WorkspaceToolbarControlLabel::showsTitle() const {
    return labelStyle == WorkspaceToolbarLabelStyle::titleAndIcon ||
           labelStyle == WorkspaceToolbarLabelStyle::titleOnly;
}

double WorkspaceToolbarControlLabel::spacing() const {
    return showsIcon() && showsTitle() ? kIconTitleSpacing : 0;
}

// The padding counts only when a title shows. A 64 point title takes 19 + 8 + 64 + 24 = 115 with
// the icon and 64 + 24 = 88 alone.
QSizeF WorkspaceToolbarControlLabel::size(double titleWidth) const {
    if (!showsTitle()) {
        return {kTitlelessWidth, height};
    }
    const double content = (showsIcon() ? kIconFrame : 0) + spacing() + titleWidth;
    return {content + 2 * horizontalPadding, height};
}

WorkspaceToolbarControlSurface WorkspaceToolbarControlLabel::surface() const {
    return WorkspaceToolbarControlSurface{
        .isProminent = isProminent,
        .isSelected = isSelected,
        .isHovered = isHovered,
        .cornerRadius = cornerRadius,
        .idleForegroundColor = idleForegroundColor,
    };
}

}  // namespace mirel::workspace

#pragma once

#include <QColor>
#include <QSizeF>
#include <optional>
#include <string>

#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControlSurface.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarLabelStyle.h"

namespace mirel::workspace {

// The geometry of a workspace toolbar control: an icon in a 19-point frame and, depending on the
// toolbar's label style, a one-line title beside it. A control without a title is 46 points wide;
// with a title it is as wide as its content plus the padding on both sides.
struct WorkspaceToolbarControlLabel {
    static constexpr double kIconFrame = 19;
    static constexpr double kTitlelessWidth = 46;
    static constexpr double kIconTitleSpacing = 8;

    std::string titleKey;
    double height = 38;
    double horizontalPadding = 12;
    double cornerRadius = 8;
    bool isProminent = false;
    bool isSelected = false;
    std::optional<QColor> idleForegroundColor;
    bool isHovered = false;
    // None shows the icon alone.
    std::optional<WorkspaceToolbarLabelStyle> labelStyle;

    bool showsIcon() const;
    bool showsTitle() const;
    // Between icon and title: 8 when both show, else 0.
    double spacing() const;
    // The control's size for a title of `titleWidth` points.
    QSizeF size(double titleWidth) const;
    WorkspaceToolbarControlSurface surface() const;
};

}  // namespace mirel::workspace

#pragma once

#include <QColor>

#include "Mirel/Widgets/Palette.h"

namespace mirel::supportchat::SupportChatPalette {

// The support chat's accent: the user's bubbles, the send button, the drag card's outline.
inline QColor accentBlue() {
    return QColor(50, 121, 249);
}
// The header's title and subtitle.
inline QColor headerInk() {
    return QColor(18, 19, 23);
}
inline QColor headerMuted() {
    return QColor(69, 71, 77);
}
// The online dot beside the team's avatar.
inline QColor statusGreen() {
    return QColor::fromRgbF(0.08f, 0.78f, 0.52f);
}
// The page's backdrop glow, centred on the top edge.
inline QColor backdropBlue() {
    return QColor(220, 234, 255, 184);
}
inline QColor backdropGreen() {
    return QColor(52, 199, 89, 18);
}
inline QColor failureRed() {
    return QColor(255, 59, 48);
}
inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace mirel::supportchat::SupportChatPalette

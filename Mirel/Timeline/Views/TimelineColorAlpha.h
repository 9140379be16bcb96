#pragma once

#include <QColor>

namespace mirel::timeline {

// `color` with its alpha set to `alpha` (widgets::withOpacity multiplies the alpha instead).
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

}  // namespace mirel::timeline

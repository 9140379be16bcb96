#pragma once

#include <QColor>
#include <QtGlobal>

namespace mirel::dashboard {

// The tint laid over a dashboard button while the pointer is on it.
enum class DashboardButtonHoverTone { standard, inverted, accent, destructive };

// The tint for `tone`: black 5.5 %, white 11 %, the dashboard blue or danger red at 10 %, and
// fully transparent unless the button is hovered and enabled.
QColor dashboardButtonHoverTint(DashboardButtonHoverTone tone, bool hovering, bool enabled);

// A plain dashboard button draws its whole label at this opacity while pressed.
inline constexpr qreal kDashboardPlainButtonPressedOpacity = 0.82;

}  // namespace mirel::dashboard

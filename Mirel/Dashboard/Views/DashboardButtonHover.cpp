/*
 * Turns a button's tone and state into a translucent overlay colour, computed afresh from its
 * arguments on each call.
 */
#include "Mirel/Dashboard/Views/DashboardButtonHover.h"

#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard {

QColor dashboardButtonHoverTint(DashboardButtonHoverTone tone, bool hovering, bool enabled) {
    // Checked before the tone, so a disabled button gets no tint even under the pointer.
    if (!hovering || !enabled) {
        return Qt::transparent;
    }
    QColor tint;
    // Each case sets the colour first and its alpha second, since assigning a colour replaces the
    // alpha too.
    switch (tone) {
        case DashboardButtonHoverTone::standard:
            tint = Qt::black;
            tint.setAlphaF(0.055f);
            break;
        case DashboardButtonHoverTone::inverted:
            tint = Qt::white;
            tint.setAlphaF(0.11f);
            break;
        case DashboardButtonHoverTone::accent:
            tint = widgets::Palette::dashboardBlue();
            tint.setAlphaF(0.10f);
            break;
        case DashboardButtonHoverTone::destructive:
            tint = widgets::Palette::dashboardDanger();
            tint.setAlphaF(0.10f);
            break;
    }
    return tint;
}

}  // namespace mirel::dashboard

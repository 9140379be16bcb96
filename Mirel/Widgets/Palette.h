#pragma once

#include <QColor>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;

namespace mirel::widgets {

// The two looks a window can have. Workspace windows are always dark; the dashboard is light
// unless it follows a dark desktop.
enum class Appearance { light, dark };

// Every colour of the application, by name. Views take their colours from here and never write
// one themselves. Most colours are fixed sRGB values that look the same in both appearances;
// the desktop-like colours (text, separator, shadow, red, orange, green) have a light and a dark
// variant. Those default to the dark variant, the one of the workspace window, where nearly all
// of them are used; dashboard views pass their window's appearance (`appearanceOf`).
class Palette {
public:
    // Light dashboard window.
    static QColor dashboardBackground();
    static QColor dashboardHighlight();
    static QColor dashboardLayerBlue();
    static QColor dashboardCard();
    static QColor dashboardSidebar();
    static QColor dashboardBorder();
    static QColor dashboardTextPrimary();
    static QColor dashboardTextSecondary();
    static QColor dashboardTextTertiary();
    static QColor dashboardHover();
    static QColor dashboardSelected();
    static QColor dashboardSidebarHover();
    static QColor dashboardSidebarSelected();
    static QColor dashboardSidebarPressed();
    static QColor dashboardAppBackground();
    static QColor dashboardCardFooter();
    static QColor dashboardPreviewBackground();
    static QColor dashboardPlaceholderText();
    static QColor dashboardSuccess();
    static QColor dashboardWarning();
    static QColor dashboardDanger();
    static QColor dashboardDangerSoft();

    // Dark workspace window: surfaces, accents, switch and timeline.
    static QColor workspace();
    static QColor panel();
    static QColor elevatedPanel();
    static QColor control();
    static QColor brandBlue();
    static QColor brightBlue();
    static QColor softBlue();
    static QColor dashboardBlue();
    static QColor workspaceAccent();
    static QColor workspaceAccentEmphasis();
    static QColor workspaceSelectionBorder();
    static QColor onWorkspaceAccent();
    static QColor switchTrackOff();
    static QColor switchTrackOffHover();
    static QColor switchBorderOff();
    static QColor switchBorderOffHover();
    static QColor switchTrackOn();
    static QColor switchTrackOnHover();
    static QColor switchBorderOn();
    static QColor switchBorderOnHover();
    static QColor switchThumb();
    static QColor timelinePrimary();
    static QColor timelinePrimaryHover();
    static QColor timelinePrimarySelected();
    static QColor timelinePrimaryOutline();
    static QColor timelineVideo();
    static QColor timelineVideoHover();
    static QColor timelineVideoSelected();
    static QColor timelineVideoOutline();
    static QColor timelineDivider();
    static QColor timelineTextPrimary();
    static QColor timelineTextSecondary();
    static QColor timelineCamera();
    static QColor timelineCameraBorder();
    static QColor timelinePlayhead();
    static QColor timelineLane();
    // Colours with a light and a dark variant.
    static QColor separator(Appearance appearance = Appearance::dark);
    static QColor shadow(Appearance appearance = Appearance::dark);
    static QColor textPrimary(Appearance appearance = Appearance::dark);
    static QColor textSecondary(Appearance appearance = Appearance::dark);
    static QColor textTertiary(Appearance appearance = Appearance::dark);
    static QColor textDisabled(Appearance appearance = Appearance::dark);
    static QColor timelineMuted(Appearance appearance = Appearance::dark);
    static QColor destructive(Appearance appearance = Appearance::dark);
    static QColor warning(Appearance appearance = Appearance::dark);
    static QColor success(Appearance appearance = Appearance::dark);
    // The words of a message on its panel (an empty state, a hint, a warning, a failure, a
    // finished step): at least 4.5:1 against every panel fill of the appearance, where the
    // secondary and tertiary text and the light red, orange and green fall short on white.
    static QColor messageText(Appearance appearance = Appearance::dark);
    static QColor failureText(Appearance appearance = Appearance::dark);
    static QColor warningText(Appearance appearance = Appearance::dark);
    static QColor successText(Appearance appearance = Appearance::dark);

    // A member by its name ("dashboardTextPrimary"), or nothing for an unknown name.
    static std::optional<QColor> named(std::string_view name,
                                       Appearance appearance = Appearance::dark);
    // Every member's name, in declaration order.
    static const std::vector<std::string_view>& names();
};

// `colour` with its alpha multiplied by `opacity` ("control at opacity 0.92").
QColor withOpacity(QColor colour, qreal opacity);

namespace detail {
// The dynamic property that carries a window's appearance.
inline constexpr char kAppearanceProperty[] = "mirelAppearance";
}  // namespace detail

// The appearance of the window `widget` belongs to, as set by `applyWindowAppearance`; light when
// none was set.
Appearance appearanceOf(const QWidget* widget);

}  // namespace mirel::widgets

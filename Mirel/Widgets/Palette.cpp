/*
 * Supplies the interface's colours in two ways: through one function per colour, and by name
 * through a table that pairs each name with a call to its function. Some colours are the same in
 * both appearances, while others choose between a light and a dark value from the Appearance they
 * are given. Several are defined through another colour, so an edit to one function can move a
 * whole group. Code that paints a widget can ask appearanceOf for the appearance that applies
 * there, pass it to a colour function or to Palette::named, and thin the result with withOpacity.
 * Nothing here stores a current appearance; it is looked up or passed in each time.
 */
#include "Mirel/Widgets/Palette.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

namespace mirel::widgets {
namespace {

// Channels run from 0 to 255 and the result is fully opaque. QColor::fromRgb answers a channel
// outside that range with an invalid colour instead of clamping it.
QColor rgb(int red, int green, int blue) {
    return QColor::fromRgb(red, green, blue);
}

// Here alpha is a fraction from 0 to 1, unlike the channels, which run from 0 to 255: 0.1 means
// one tenth opaque. The cast is there because setAlphaF takes a float while qreal is normally a
// double.
QColor rgba(int red, int green, int blue, qreal alpha) {
    QColor colour = QColor::fromRgb(red, green, blue);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The name is a view, so it must point at text that outlives the table; the string literals below
// do. The colour is a plain function pointer, which a lambda converts to only while it captures
// nothing.
struct NamedColour {
    std::string_view name;
    QColor (*colour)(Appearance);
};

// The single list behind both Palette::named and Palette::names: a colour function without an
// entry here still works when called directly, but cannot be found by name. Lambdas with an
// unnamed parameter wrap the colours that ignore the appearance, which gives every entry the same
// signature. Names should stay unique, since the lookup stops at the first match while names()
// would list both.
const std::vector<NamedColour>& namedColours() {
    // Built on the first call and constant afterwards, so the references handed out stay valid and
    // later calls only read it.
    static const std::vector<NamedColour> colours = {
        {"dashboardBackground", [](Appearance) { return Palette::dashboardBackground(); }},
        {"dashboardHighlight", [](Appearance) { return Palette::dashboardHighlight(); }},
        {"dashboardLayerBlue", [](Appearance) { return Palette::dashboardLayerBlue(); }},
        {"dashboardCard", [](Appearance) { return Palette::dashboardCard(); }},
        {"dashboardSidebar", [](Appearance) { return Palette::dashboardSidebar(); }},
        {"dashboardBorder", [](Appearance) { return Palette::dashboardBorder(); }},
        {"dashboardTextPrimary", [](Appearance) { return Palette::dashboardTextPrimary(); }},
        {"dashboardTextSecondary", [](Appearance) { return Palette::dashboardTextSecondary(); }},
        {"dashboardTextTertiary", [](Appearance) { return Palette::dashboardTextTertiary(); }},
        {"dashboardHover", [](Appearance) { return Palette::dashboardHover(); }},
        {"dashboardSelected", [](Appearance) { return Palette::dashboardSelected(); }},
        {"dashboardSidebarHover", [](Appearance) { return Palette::dashboardSidebarHover(); }},
        {"dashboardSidebarSelected",
         [](Appearance) { return Palette::dashboardSidebarSelected(); }},
        {"dashboardSidebarPressed", [](Appearance) { return Palette::dashboardSidebarPressed(); }},
        {"dashboardAppBackground", [](Appearance) { return Palette::dashboardAppBackground(); }},
        {"dashboardCardFooter", [](Appearance) { return Palette::dashboardCardFooter(); }},
        {"dashboardPreviewBackground",
         [](Appearance) { return Palette::dashboardPreviewBackground(); }},
        {"dashboardPlaceholderText",
         [](Appearance) { return Palette::dashboardPlaceholderText(); }},
        {"dashboardSuccess", [](Appearance) { return Palette::dashboardSuccess(); }},
        {"dashboardWarning", [](Appearance) { return Palette::dashboardWarning(); }},
        {"dashboardDanger", [](Appearance) { return Palette::dashboardDanger(); }},
        {"dashboardDangerSoft", [](Appearance) { return Palette::dashboardDangerSoft(); }},
        {"workspace", [](Appearance) { return Palette::workspace(); }},
        {"panel", [](Appearance) { return Palette::panel(); }},
        {"elevatedPanel", [](Appearance) { return Palette::elevatedPanel(); }},
        {"control", [](Appearance) { return Palette::control(); }},
        {"brandBlue", [](Appearance) { return Palette::brandBlue(); }},
        {"brightBlue", [](Appearance) { return Palette::brightBlue(); }},
        {"softBlue", [](Appearance) { return Palette::softBlue(); }},
        {"dashboardBlue", [](Appearance) { return Palette::dashboardBlue(); }},
        {"workspaceAccent", [](Appearance) { return Palette::workspaceAccent(); }},
        {"workspaceAccentEmphasis", [](Appearance) { return Palette::workspaceAccentEmphasis(); }},
        {"workspaceSelectionBorder",
         [](Appearance) { return Palette::workspaceSelectionBorder(); }},
        {"onWorkspaceAccent", [](Appearance) { return Palette::onWorkspaceAccent(); }},
        {"switchTrackOff", [](Appearance) { return Palette::switchTrackOff(); }},
        {"switchTrackOffHover", [](Appearance) { return Palette::switchTrackOffHover(); }},
        {"switchBorderOff", [](Appearance) { return Palette::switchBorderOff(); }},
        {"switchBorderOffHover", [](Appearance) { return Palette::switchBorderOffHover(); }},
        {"switchTrackOn", [](Appearance) { return Palette::switchTrackOn(); }},
        {"switchTrackOnHover", [](Appearance) { return Palette::switchTrackOnHover(); }},
        {"switchBorderOn", [](Appearance) { return Palette::switchBorderOn(); }},
        {"switchBorderOnHover", [](Appearance) { return Palette::switchBorderOnHover(); }},
        {"switchThumb", [](Appearance) { return Palette::switchThumb(); }},
        {"timelinePrimary", [](Appearance) { return Palette::timelinePrimary(); }},
        {"timelinePrimaryHover", [](Appearance) { return Palette::timelinePrimaryHover(); }},
        {"timelinePrimarySelected", [](Appearance) { return Palette::timelinePrimarySelected(); }},
        {"timelinePrimaryOutline", [](Appearance) { return Palette::timelinePrimaryOutline(); }},
        {"timelineVideo", [](Appearance) { return Palette::timelineVideo(); }},
        {"timelineVideoHover", [](Appearance) { return Palette::timelineVideoHover(); }},
        {"timelineVideoSelected", [](Appearance) { return Palette::timelineVideoSelected(); }},
        {"timelineVideoOutline", [](Appearance) { return Palette::timelineVideoOutline(); }},
        {"timelineDivider", [](Appearance) { return Palette::timelineDivider(); }},
        {"timelineTextPrimary", [](Appearance) { return Palette::timelineTextPrimary(); }},
        {"timelineTextSecondary", [](Appearance) { return Palette::timelineTextSecondary(); }},
        {"timelineCamera", [](Appearance) { return Palette::timelineCamera(); }},
        {"timelineCameraBorder", [](Appearance) { return Palette::timelineCameraBorder(); }},
        {"timelinePlayhead", [](Appearance) { return Palette::timelinePlayhead(); }},
        {"timelineLane", [](Appearance) { return Palette::timelineLane(); }},
        {"separator", [](Appearance a) { return Palette::separator(a); }},
        {"shadow", [](Appearance a) { return Palette::shadow(a); }},
        {"textPrimary", [](Appearance a) { return Palette::textPrimary(a); }},
        {"textSecondary", [](Appearance a) { return Palette::textSecondary(a); }},
        {"textTertiary", [](Appearance a) { return Palette::textTertiary(a); }},
        {"textDisabled", [](Appearance a) { return Palette::textDisabled(a); }},
        {"timelineMuted", [](Appearance a) { return Palette::timelineMuted(a); }},
        {"destructive", [](Appearance a) { return Palette::destructive(a); }},
        {"warning", [](Appearance a) { return Palette::warning(a); }},
        {"success", [](Appearance a) { return Palette::success(a); }},
        {"messageText", [](Appearance a) { return Palette::messageText(a); }},
        {"failureText", [](Appearance a) { return Palette::failureText(a); }},
        {"warningText", [](Appearance a) { return Palette::warningText(a); }},
        {"successText", [](Appearance a) { return Palette::successText(a); }},
    };
    return colours;
}

}  // namespace

QColor Palette::dashboardBackground() {
    return rgb(255, 255, 255);
}

QColor Palette::dashboardHighlight() {
    return rgb(249, 249, 248);
}

QColor Palette::dashboardLayerBlue() {
    return rgb(239, 246, 255);
}

QColor Palette::dashboardCard() {
    return rgb(255, 255, 255);
}

QColor Palette::dashboardSidebar() {
    return rgb(247, 247, 246);
}

QColor Palette::dashboardBorder() {
    return rgb(235, 234, 232);
}

QColor Palette::dashboardTextPrimary() {
    return rgb(36, 36, 36);
}

QColor Palette::dashboardTextSecondary() {
    return rgb(133, 133, 133);
}

QColor Palette::dashboardTextTertiary() {
    return rgb(164, 164, 164);
}

QColor Palette::dashboardHover() {
    return rgb(243, 242, 241);
}

QColor Palette::dashboardSelected() {
    return rgb(240, 239, 237);
}

// The sidebar's states darken step by step from its base: the red channel goes from 247 at rest to
// 240 on hover, 238 when selected and 233 when pressed. Keep that order when changing one of them,
// or a press would look weaker than a hover.
QColor Palette::dashboardSidebarHover() {
    return rgb(240, 239, 237);
}

QColor Palette::dashboardSidebarSelected() {
    return rgb(238, 237, 235);
}

QColor Palette::dashboardSidebarPressed() {
    return rgb(233, 232, 230);
}

QColor Palette::dashboardAppBackground() {
    return rgb(247, 247, 246);
}

QColor Palette::dashboardCardFooter() {
    return rgb(248, 248, 247);
}

QColor Palette::dashboardPreviewBackground() {
    return rgb(245, 246, 247);
}

QColor Palette::dashboardPlaceholderText() {
    return rgb(204, 204, 204);
}

QColor Palette::dashboardSuccess() {
    return rgb(22, 163, 74);
}

QColor Palette::dashboardWarning() {
    return rgb(217, 119, 6);
}

QColor Palette::dashboardDanger() {
    return rgb(220, 38, 38);
}

QColor Palette::dashboardDangerSoft() {
    return rgb(254, 242, 242);
}

QColor Palette::workspace() {
    return rgb(8, 9, 13);
}

QColor Palette::panel() {
    return rgb(19, 21, 27);
}

QColor Palette::elevatedPanel() {
    return rgb(27, 30, 37);
}

QColor Palette::control() {
    return rgb(35, 38, 46);
}

// The source of workspaceAccent, switchTrackOn and switchBorderOn, which all change with it.
// brightBlue and dashboardBlue repeat the same numbers as literals of their own and do not follow.
QColor Palette::brandBlue() {
    return rgb(37, 99, 235);
}

// The source of workspaceAccentEmphasis and of the two hover colours of a switch that is on.
QColor Palette::brightBlue() {
    return rgb(37, 99, 235);
}

QColor Palette::softBlue() {
    return rgb(220, 234, 255);
}

QColor Palette::dashboardBlue() {
    return rgb(37, 99, 235);
}

QColor Palette::workspaceAccent() {
    return brandBlue();
}

QColor Palette::workspaceAccentEmphasis() {
    return brightBlue();
}

QColor Palette::workspaceSelectionBorder() {
    return softBlue();
}

QColor Palette::onWorkspaceAccent() {
    return rgb(255, 255, 255);
}

// For a switch that is off, hovering lightens track and border together, the track's red from 35
// to 48 and the border's from 59 to 70, so the border stays lighter than the track it surrounds in
// both states.
QColor Palette::switchTrackOff() {
    return rgb(35, 38, 43);
}

QColor Palette::switchTrackOffHover() {
    return rgb(48, 49, 55);
}

QColor Palette::switchBorderOff() {
    return rgb(59, 60, 66);
}

QColor Palette::switchBorderOffHover() {
    return rgb(70, 71, 75);
}

QColor Palette::switchTrackOn() {
    return brandBlue();
}

QColor Palette::switchTrackOnHover() {
    return brightBlue();
}

QColor Palette::switchBorderOn() {
    return brandBlue();
}

QColor Palette::switchBorderOnHover() {
    return brightBlue();
}

QColor Palette::switchThumb() {
    return rgb(255, 255, 255);
}

// The fill brightens from rest to hover to selected (red 48, 57, 65), and the outline at 145 is
// lighter than all three, so it stays visible around each. The timelineVideo group is stepped the
// same way.
QColor Palette::timelinePrimary() {
    return rgb(48, 74, 114);
}

QColor Palette::timelinePrimaryHover() {
    return rgb(57, 90, 137);
}

QColor Palette::timelinePrimarySelected() {
    return rgb(65, 103, 151);
}

QColor Palette::timelinePrimaryOutline() {
    return rgb(145, 169, 207);
}

QColor Palette::timelineVideo() {
    return rgb(154, 62, 106);
}

QColor Palette::timelineVideoHover() {
    return rgb(169, 73, 120);
}

QColor Palette::timelineVideoSelected() {
    return rgb(183, 84, 134);
}

QColor Palette::timelineVideoOutline() {
    return rgb(225, 160, 193);
}

// Translucent, so the result depends on what lies beneath: over panel() (19, 21, 27) it comes out
// near (39, 42, 50).
QColor Palette::timelineDivider() {
    return rgba(220, 232, 255, 0.1);
}

QColor Palette::timelineTextPrimary() {
    return rgb(247, 249, 253);
}

QColor Palette::timelineTextSecondary() {
    return rgb(156, 165, 181);
}

QColor Palette::timelineCamera() {
    return rgb(91, 92, 226);
}

QColor Palette::timelineCameraBorder() {
    return rgb(212, 206, 255);
}

QColor Palette::timelinePlayhead() {
    return rgb(167, 139, 250);
}

QColor Palette::timelineLane() {
    return panel();
}

// Black over light surfaces and white over dark ones, at one tenth opacity, so the line stands out
// slightly from whatever it is drawn on: over white it gives a grey of about 230.
QColor Palette::separator(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 0.1) : rgba(255, 255, 255, 0.1);
}

// Fully opaque, so withOpacity on it yields exactly the opacity asked for.
QColor Palette::shadow(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 1.0) : rgba(0, 0, 0, 1.0);
}

QColor Palette::textPrimary(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 0.85) : rgba(255, 255, 255, 0.85);
}

// Also the colour of timelineMuted, and of messageText in the dark appearance, so a change here
// reaches both.
QColor Palette::textSecondary(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 0.5) : rgba(255, 255, 255, 0.55);
}

QColor Palette::textTertiary(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 0.26) : rgba(255, 255, 255, 0.25);
}

QColor Palette::textDisabled(Appearance appearance) {
    return appearance == Appearance::light ? rgba(0, 0, 0, 0.25) : rgba(255, 255, 255, 0.25);
}

QColor Palette::timelineMuted(Appearance appearance) {
    return textSecondary(appearance);
}

QColor Palette::destructive(Appearance appearance) {
    return appearance == Appearance::light ? rgba(255, 59, 48, 1.0) : rgba(255, 69, 58, 1.0);
}

QColor Palette::warning(Appearance appearance) {
    return appearance == Appearance::light ? rgba(255, 149, 0, 1.0) : rgba(255, 159, 10, 1.0);
}

QColor Palette::success(Appearance appearance) {
    return appearance == Appearance::light ? rgba(40, 205, 65, 1.0) : rgba(50, 215, 75, 1.0);
}

// The light value is an opaque grey that looks the same on any background, darker than
// textSecondary's half-transparent black, which gives about 128 over white. The dark value is
// translucent and blends with what is under it.
QColor Palette::messageText(Appearance appearance) {
    return appearance == Appearance::light ? rgb(102, 102, 102) : textSecondary(appearance);
}

QColor Palette::failureText(Appearance appearance) {
    return appearance == Appearance::light ? rgb(185, 28, 28) : rgb(255, 105, 97);
}

// On light surfaces the text has a much darker shade than warning() itself, (168, 75, 8) against
// (255, 149, 0); on dark ones the two are the same. successText follows the same pattern, while
// failureText has its own literal for dark as well.
QColor Palette::warningText(Appearance appearance) {
    return appearance == Appearance::light ? rgb(168, 75, 8) : warning(appearance);
}

QColor Palette::successText(Appearance appearance) {
    return appearance == Appearance::light ? rgb(21, 128, 61) : success(appearance);
}

// Compares exactly, including case, in a linear walk over the table. For a colour that is the same
// in both appearances the argument has no effect: "panel" gives (19, 21, 27) either way. An
// unknown name gives nullopt, which callers must tell apart from a colour.
std::optional<QColor> Palette::named(std::string_view name, Appearance appearance) {
    for (const NamedColour& entry : namedColours())
        if (entry.name == name)
            return entry.colour(appearance);
    return std::nullopt;
}

const std::vector<std::string_view>& Palette::names() {
    // Collected once, in table order, from the same entries named() searches, so each name listed
    // here resolves there.
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> names;
        for (const NamedColour& entry : namedColours())
            names.push_back(entry.name);
        return names;
    }();
    return all;
}

// Scales the alpha the colour already has instead of replacing it: textPrimary at 0.85 with an
// opacity of 0.5 ends at 0.425. The colour is taken by value, so the caller's own stays as it was.
// The product should stay within 0 to 1.
QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// The nearest setting wins, starting with the widget itself, so a subtree can differ from the
// window around it. The walk follows parentWidget across window borders, so a dialog without a
// setting takes that of the widget it was opened with as parent. The result is not cached, and a
// later change of property or parent shows at the next call.
Appearance appearanceOf(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        // A property that was never set reads as an invalid QVariant, which sends the search on to
        // the parent. One that is set ends the search whatever it holds: anything that does not
        // convert to the number of Appearance::dark counts as light.
        const QVariant value = current->property(detail::kAppearanceProperty);
        if (value.isValid())
            return value.toInt() == static_cast<int>(Appearance::dark) ? Appearance::dark
                                                                       : Appearance::light;
    }
    // Reached for a null widget, or when no widget up the chain has the property set.
    return Appearance::light;
}

}  // namespace mirel::widgets

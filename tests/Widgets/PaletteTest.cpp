/*
 * Checks colours looked up by name, the contrast of text on panel fills, and the fonts behind the
 * text roles. The colour tests go through Palette::named, which takes a name and an appearance and
 * gives an optional colour; one compares it with fixed numbers, the next two with other names or
 * with the other appearance. The contrast helper then turns a text colour and a fill into one
 * ratio for the message test. The typography test stands apart: it needs the widgets application
 * first, because fonts are resolved through it.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// One expected lookup result. The channels run from 0 to 255 and alpha from 0 to 1, matching
// QColor's red() and alphaF().
struct ColourCase {
    const char* name;
    Appearance appearance;
    int red, green, blue;
    double alpha;
};

TEST(PaletteTest, NamedColoursHaveTheirValues) {
    // Where both appearances of a name are listed, the two rows differ: textPrimary is white at
    // 0.85 in the dark and black at 0.85 in the light.
    const ColourCase cases[] = {
        {"dashboardTextPrimary", Appearance::light, 36, 36, 36, 1},
        {"dashboardBorder", Appearance::light, 235, 234, 232, 1},
        {"dashboardDanger", Appearance::dark, 220, 38, 38, 1},
        {"workspace", Appearance::dark, 8, 9, 13, 1},
        {"panel", Appearance::light, 19, 21, 27, 1},
        {"elevatedPanel", Appearance::dark, 27, 30, 37, 1},
        {"control", Appearance::dark, 35, 38, 46, 1},
        {"workspaceAccent", Appearance::dark, 37, 99, 235, 1},
        {"workspaceSelectionBorder", Appearance::dark, 220, 234, 255, 1},
        {"switchTrackOffHover", Appearance::dark, 48, 49, 55, 1},
        {"switchBorderOffHover", Appearance::dark, 70, 71, 75, 1},
        {"timelineLane", Appearance::dark, 19, 21, 27, 1},
        {"timelineDivider", Appearance::dark, 220, 232, 255, 0.1},
        {"timelinePlayhead", Appearance::light, 167, 139, 250, 1},
        {"textPrimary", Appearance::dark, 255, 255, 255, 0.85},
        {"textPrimary", Appearance::light, 0, 0, 0, 0.85},
        {"timelineMuted", Appearance::dark, 255, 255, 255, 0.55},
        {"destructive", Appearance::light, 255, 59, 48, 1},
        {"destructive", Appearance::dark, 255, 69, 58, 1},
    };
    for (const ColourCase& c : cases) {
        const auto colour = Palette::named(c.name, c.appearance);
        // The optional is dereferenced below, so a missing name has to end the test here, not
        // merely record a failure.
        ASSERT_TRUE(colour.has_value()) << c.name;
        EXPECT_EQ(colour->red(), c.red) << c.name;
        EXPECT_EQ(colour->green(), c.green) << c.name;
        EXPECT_EQ(colour->blue(), c.blue) << c.name;
        // The tolerance leaves room for alpha kept in 255 steps, where rounding is off by at most
        // half a step, about 0.00196. For example 0.1 may be held as 26/255, which is 0.10196.
        EXPECT_NEAR(colour->alphaF(), c.alpha, 0.002) << c.name;
    }
    // An unknown name must give an empty optional, not some default colour.
    EXPECT_FALSE(Palette::named("noSuchColour").has_value());
}

TEST(PaletteTest, AliasesAndEqualValuesAgree) {
    // Each pair is compared as whole QColors, so alpha has to agree as well as red, green and
    // blue. Changing one side of a pair means changing the other or dropping the pair.
    const std::pair<const char*, const char*> equal[] = {
        {"brightBlue", "brandBlue"},
        {"dashboardBlue", "brandBlue"},
        {"workspaceAccentEmphasis", "workspaceAccent"},
        {"switchTrackOnHover", "switchTrackOn"},
        {"switchBorderOnHover", "switchBorderOn"},
        {"dashboardSidebarHover", "dashboardSelected"},
        {"dashboardAppBackground", "dashboardSidebar"},
        {"timelineMuted", "textSecondary"},
    };
    for (const auto& [first, second] : equal)
        EXPECT_EQ(*Palette::named(first), *Palette::named(second)) << first << " / " << second;
}

TEST(PaletteTest, OnlyTheDesktopLikeColoursChangeWithTheAppearance) {
    // A colour that gains or loses a separate dark value has to be added to or removed from this
    // set.
    const std::set<std::string> changing = {
        "separator",     "textPrimary", "textSecondary", "textTertiary", "textDisabled",
        "timelineMuted", "destructive", "warning",       "success",      "messageText",
        "failureText",   "warningText", "successText"};
    // The loop walks the palette's own list of names, so a colour added there is tested without an
    // edit here and must be fixed and opaque unless this test says otherwise.
    for (const std::string_view name : Palette::names()) {
        const QColor light = *Palette::named(name, Appearance::light);
        const QColor dark = *Palette::named(name, Appearance::dark);
        // The set holds std::string and its default ordering does not look up a string_view, hence
        // the conversion.
        if (changing.contains(std::string(name))) {
            EXPECT_NE(light, dark) << name;
        } else {
            EXPECT_EQ(light, dark) << name;
            // timelineDivider is the one colour that stays the same in both appearances yet is
            // see-through, with an alpha of 0.1.
            if (name != "timelineDivider") {
                EXPECT_EQ(light.alpha(), 255) << name << " should be opaque";
            }
        }
    }
}

// WCAG contrast of a text colour laid over an opaque fill (the text's alpha blended first).
double contrast(const QColor& text, const QColor& fill) {
    // Undoes the sRGB encoding of one channel from 0 to 1, since luminance is a sum of linear
    // light. An encoded 0.5 comes out near 0.214.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white has luminance 1 and black 0.
    const auto luminance = [&](double red, double green, double blue) {
        return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
    };
    const double alpha = text.alphaF();
    // Mixes the encoded values, before they are made linear. Black text at alpha 0.85 over a white
    // fill gives 0 * 0.85 + 1 * 0.15 = 0.15 per channel. The fill's own alpha is not read, so the
    // fill must be opaque.
    const auto over = [alpha](double top, double bottom) {
        return top * alpha + bottom * (1 - alpha);
    };
    const double textLuminance =
        luminance(over(text.redF(), fill.redF()), over(text.greenF(), fill.greenF()),
                  over(text.blueF(), fill.blueF()));
    const double fillLuminance = luminance(fill.redF(), fill.greenF(), fill.blueF());
    // Taking the larger luminance on top makes the ratio the same for light on dark and dark on
    // light. It runs from 1 for equal luminances to 1.05 / 0.05 = 21 for black and white, and the
    // 0.05 keeps the divisor above zero.
    return (std::max(textLuminance, fillLuminance) + 0.05) /
           (std::min(textLuminance, fillLuminance) + 0.05);
}

// Every message colour is readable (4.5:1) on every panel fill of its appearance: the light
// dashboard, settings and sheet surfaces, and the dark workspace inspectors and panels.
TEST(PaletteTest, MessageColoursAreReadableOnEveryPanelFill) {
    // The fills are read without an appearance: none of their names is among the changing colours
    // of the test above. The names beside them only label failures.
    const std::pair<const char*, QColor> lightFills[] = {
        {"dashboardBackground", Palette::dashboardBackground()},
        {"dashboardCard", Palette::dashboardCard()},
        {"dashboardAppBackground", Palette::dashboardAppBackground()},
        {"dashboardHighlight", Palette::dashboardHighlight()},
        {"dashboardCardFooter", Palette::dashboardCardFooter()},
        {"dashboardPreviewBackground", Palette::dashboardPreviewBackground()},
        {"dashboardLayerBlue", Palette::dashboardLayerBlue()},
        {"dashboardDangerSoft", Palette::dashboardDangerSoft()},
    };
    const std::pair<const char*, QColor> darkFills[] = {
        {"workspace", Palette::workspace()},
        {"panel", Palette::panel()},
        {"elevatedPanel", Palette::elevatedPanel()},
        {"control", Palette::control()},
    };
    const char* const messages[] = {"messageText", "failureText", "warningText", "successText"};
    // A message's light value is held against the light fills only and its dark value against the
    // dark ones, so 4 * 8 + 4 * 4 = 48 pairs are checked. Adjusting a message colour for one fill
    // can break it on another.
    for (const char* message : messages) {
        for (const auto& [fillName, fill] : lightFills) {
            EXPECT_GE(contrast(*Palette::named(message, Appearance::light), fill), 4.5)
                << message << " on " << fillName;
        }
        for (const auto& [fillName, fill] : darkFills) {
            EXPECT_GE(contrast(*Palette::named(message, Appearance::dark), fill), 4.5)
                << message << " on " << fillName;
        }
    }
    // The secondary text of the light look keeps its value and stays below the mark: it is for
    // labels and details, not for messages.
    EXPECT_LT(contrast(Palette::textSecondary(Appearance::light), Palette::dashboardBackground()),
              4.5);
    EXPECT_LT(contrast(Palette::dashboardTextTertiary(), Palette::dashboardBackground()), 4.5);
}

TEST(TypographyTest, RolesUseInterAtTheirSizesAndWeights) {
    testing::ensureWidgetsTestApplication();
    struct Case {
        // The case refers to its font and does not copy it, so the font has to live as long as the
        // array.
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {Typography::inspectorPanelTitle(), 14, QFont::Medium},
        {Typography::inspectorFieldLabel(), 12, QFont::Medium},
        {Typography::inspectorChildTitle(), 13, QFont::Normal},
        {Typography::sectionTitle(), 13, QFont::DemiBold},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        // Compares the whole family list, including the order of the fallbacks.
        EXPECT_EQ(c.font.families(), Typography::families());
    }
    // The installed family is found by its name through fontconfig.
    EXPECT_EQ(QFontInfo(Typography::controlLabel()).family(), QStringLiteral("Inter"));

    // The dashboard draws in the Geist it ships, with the shared families behind it.
    const QFont semibold = DashboardTypography::font(12, QFont::DemiBold);
    const Case dashboardCases[] = {{DashboardTypography::sectionTitle(), 18, QFont::Normal},
                                   {DashboardTypography::metadata(), 10, QFont::Normal},
                                   {semibold, 12, QFont::DemiBold}};
    for (const Case& c : dashboardCases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_EQ(c.font.families().front(), QStringLiteral("Geist"));
        EXPECT_EQ(c.font.families().mid(1), Typography::families());
        // QFont tells what was asked for, QFontInfo what was matched. A Geist that failed to load
        // would pass the checks above and fail here, as would a missing weight.
        const QFontInfo shown(c.font);
        EXPECT_EQ(shown.family(), QStringLiteral("Geist"));
        EXPECT_EQ(shown.weight(), c.weight);
    }
    // Both calls must return a reference to the same stored font, not build a new one each time.
    EXPECT_EQ(&Typography::metadata(), &Typography::metadata());
}

}  // namespace
}  // namespace mirel::widgets

/*
 * Builds the fonts of the workspace and dashboard from family lists, pixel sizes and weights. The
 * role methods of both classes end in Typography::font(qreal, weight), directly, through a
 * TextStyle, or through DashboardTypography::font, which then replaces the families. Each role is
 * a function-local static made on its first call and returned by reference, so it keeps its
 * settings for the life of the process. QFontDatabase needs the application object, so the
 * monospaced and dashboard fonts must not be asked for before it exists.
 */
#include "Mirel/Widgets/Typography.h"

#include <QFontDatabase>

namespace mirel::widgets {

// The monospaced and dashboard fonts append this list to their own, so a change here reaches them
// too.
const QStringList& Typography::families() {
    static const QStringList families = {QStringLiteral("Inter"),
                                         QStringLiteral("Noto Sans CJK SC")};
    return families;
}

QFont Typography::font(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families());
    // Guides Qt's matching when none of the named families is installed.
    font.setStyleHint(QFont::SansSerif);
    // Pixel sizes are whole numbers in every role; a fractional request rounds to the nearest.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

qreal Typography::pixelSize(TextStyle style) {
    switch (style) {
        case TextStyle::title3:
            return 15;
        case TextStyle::body:
            return 13;
        case TextStyle::callout:
            return 12;
        case TextStyle::caption:
        case TextStyle::caption2:
            return 10;
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it gets the body
    // size.
    return 13;
}

QFont Typography::font(TextStyle style, QFont::Weight weight) {
    return font(pixelSize(style), weight);
}

QFont Typography::monospaced(TextStyle style) {
    // The generic "monospace" resolves only where the platform maps it: an installed family of
    // fixed pitch is named instead, found once. Chinese falls back to the shared families.
    static const QString family = [] {
        const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        const QStringList installed = QFontDatabase::families();
        for (const QString& preferred :
             {system, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
              QStringLiteral("Liberation Mono")}) {
            // The system's fixed font may be reported under a generic name that is not an
            // installed family, so a name must be both installed and of fixed pitch to be taken.
            if (installed.contains(preferred) && QFontDatabase::isFixedPitch(preferred)) {
                return preferred;
            }
        }
        for (const QString& candidate : installed) {
            if (QFontDatabase::isFixedPitch(candidate)) {
                return candidate;
            }
        }
        // With no fixed-pitch family installed, the system's name is kept and the style hint below
        // steers the matching.
        return system;
    }();
    QFont font;
    font.setFamilies(QStringList{family} + families());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setPixelSize(qMax(1, qRound(pixelSize(style))));
    return font;
}

const QFont& Typography::panelTitle() {
    // The class name is needed in the call: inside its own initializer, plain `font` would mean
    // the variable being declared.
    static const QFont font = Typography::font(TextStyle::title3, QFont::DemiBold);
    return font;
}

const QFont& Typography::inspectorPanelTitle() {
    static const QFont font = Typography::font(14, QFont::Medium);
    return font;
}

const QFont& Typography::sectionTitle() {
    static const QFont font = Typography::font(TextStyle::body, QFont::DemiBold);
    return font;
}

const QFont& Typography::inspectorGroupTitle() {
    // A literal size stays put when the scale changes: a new body size would move sectionTitle()
    // and controlLabel(), but not this role.
    static const QFont font = Typography::font(13, QFont::Medium);
    return font;
}

const QFont& Typography::inspectorFieldLabel() {
    static const QFont font = Typography::font(12, QFont::Medium);
    return font;
}

const QFont& Typography::inspectorChildTitle() {
    static const QFont font = Typography::font(13, QFont::Normal);
    return font;
}

const QFont& Typography::controlLabel() {
    static const QFont font = Typography::font(TextStyle::body, QFont::Normal);
    return font;
}

const QFont& Typography::workspaceChromeLabel() {
    static const QFont font = Typography::font(13, QFont::Medium);
    return font;
}

const QFont& Typography::metadata() {
    static const QFont font = Typography::font(TextStyle::caption, QFont::Normal);
    return font;
}

const QFont& Typography::supporting() {
    static const QFont font = Typography::font(TextStyle::callout, QFont::Normal);
    return font;
}

const QFont& Typography::conversationMessage() {
    static const QFont font = Typography::font(14, QFont::Normal);
    return font;
}

const QStringList& DashboardTypography::families() {
    // Geist ships with the application and is registered once, before the first dashboard font;
    // Inter and Noto Sans CJK SC stay the fallbacks (Chinese text, a missing glyph, a failed load).
    static const QStringList families = [] {
        QStringList names;
        for (const char* weight : {"400", "500", "600", "700"}) {
            const int id = QFontDatabase::addApplicationFont(
                QStringLiteral(":/mirel/fonts/geist-latin-%1-normal.woff").arg(weight));
            // Every weight is registered, but the names come from the first file that loads: if
            // 400 fails with -1, those of 500 are used. If all four fail, only the shared families
            // remain.
            if (id >= 0 && names.isEmpty()) {
                names = QFontDatabase::applicationFontFamilies(id);
            }
        }
        names.append(Typography::families());
        return names;
    }();
    return families;
}

QFont DashboardTypography::font(qreal pixelSize, QFont::Weight weight) {
    QFont font = Typography::font(pixelSize, weight);
    // Replaces the whole family list and keeps the rounded size, weight and style hint set above.
    // The first call also registers the font files.
    font.setFamilies(families());
    return font;
}

const QFont& DashboardTypography::sectionTitle() {
    static const QFont font = DashboardTypography::font(18);
    return font;
}

const QFont& DashboardTypography::cardTitle() {
    static const QFont font = DashboardTypography::font(13);
    return font;
}

const QFont& DashboardTypography::body() {
    static const QFont font = DashboardTypography::font(14);
    return font;
}

const QFont& DashboardTypography::metadata() {
    // Same size and weight as Typography::metadata(), which also comes to 10 pixels; only the
    // families put in front differ.
    static const QFont font = DashboardTypography::font(10);
    return font;
}

}  // namespace mirel::widgets

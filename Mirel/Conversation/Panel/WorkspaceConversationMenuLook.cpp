/*
 * Turns the shared palette colours into one style sheet and sets it, with a font of size 12, on
 * the menu it is given.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationMenuLook.h"

#include <QColor>
#include <QMenu>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

namespace {

// Writes the alpha as well, which a plain colour name would drop. It goes out as a whole number
// from 0 to 255, so white at alpha 150 becomes "rgba(255,255,255,150)".
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace

void applyConversationMenuLook(QMenu& menu) {
    using widgets::Palette;
    QColor highlight = Palette::workspaceAccent();
    // 150 of 255 is about 59% opaque, so the menu's surface shows through the selected item.
    highlight.setAlpha(150);
    // Submenus are children of the menu, so the sheet reaches them too.
    menu.setStyleSheet(
        QStringLiteral(
            "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
            "padding: 4px; } "
            "QMenu::item { padding: 4px 24px 4px 12px; border-radius: 5px; "
            "background: transparent; } "
            "QMenu::item:selected { background: %4; color: %2; } "
            "QMenu::item:disabled { color: %5; } "
            "QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }")
            .arg(rgba(Palette::elevatedPanel()), rgba(Palette::textPrimary()),
                 rgba(Palette::separator()), rgba(highlight), rgba(Palette::textTertiary())));
    menu.setFont(widgets::Typography::font(12));
}

}  // namespace mirel::conversation

/*
 * Gives the application its style, icon, fonts and palettes, and gives single windows and popups
 * their own appearance on top of that. One palette builder maps an appearance to Qt's colour
 * roles, and the application, window, popup and tooltip looks all start from it. Windows and
 * popups also carry the appearance as a property, set before the palette. A separate function
 * gives a window its close shortcut, which checks the state of the window and where the key went
 * at the moment it fires.
 */
#include "Mirel/Widgets/ApplicationLook.h"

#include <QSvgRenderer>

#include <QPixmap>

#include <QPainter>

#include <QImage>

#include <QIcon>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include "Mirel/Widgets/DesktopPreferences.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WindowKeyRouting.h"

namespace mirel::widgets {
namespace {

// Active and inactive get the same colour, so text does not change when its window loses the
// focus.
void setBoth(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
}

}  // namespace

// Dark takes the workspace colours and light the dashboard ones. Surface and accent roles are the
// same in all three groups; only the three text roles set at the end differ when disabled.
QPalette paletteFor(Appearance appearance) {
    QPalette palette;
    const bool dark = appearance == Appearance::dark;
    const QColor window = dark ? Palette::panel() : Palette::dashboardAppBackground();
    const QColor base = dark ? Palette::workspace() : Palette::dashboardCard();
    const QColor alternate = dark ? Palette::elevatedPanel() : Palette::dashboardHighlight();
    const QColor button = dark ? Palette::control() : Palette::dashboardCard();
    const QColor text =
        dark ? Palette::textPrimary(Appearance::dark) : Palette::dashboardTextPrimary();
    const QColor disabledText =
        dark ? Palette::textDisabled(Appearance::dark) : Palette::dashboardTextTertiary();
    const QColor placeholder =
        dark ? Palette::textTertiary(Appearance::dark) : Palette::dashboardPlaceholderText();
    const QColor border = dark ? Palette::elevatedPanel() : Palette::dashboardBorder();
    const QColor accent = dark ? Palette::workspaceAccent() : Palette::dashboardBlue();

    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, alternate);
        palette.setColor(group, QPalette::Button, button);
        // Tooltip colours ignore `appearance`: a light palette also carries the dark tooltip pair,
        // so background and text stay matched.
        palette.setColor(group, QPalette::ToolTipBase, Palette::elevatedPanel());
        palette.setColor(group, QPalette::ToolTipText, Palette::textPrimary(Appearance::dark));
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
        palette.setColor(group, QPalette::Light,
                         dark ? Palette::control() : Palette::dashboardCard());
        palette.setColor(group, QPalette::Midlight,
                         dark ? Palette::control() : Palette::dashboardHover());
        palette.setColor(group, QPalette::Mid, border);
        palette.setColor(group, QPalette::Dark,
                         dark ? Palette::workspace() : Palette::dashboardBorder());
        palette.setColor(group, QPalette::Shadow, Palette::shadow(appearance));
        palette.setColor(group, QPalette::BrightText, Palette::onWorkspaceAccent());
        palette.setColor(group, QPalette::Link, accent);
        palette.setColor(group, QPalette::LinkVisited, accent);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Palette::onWorkspaceAccent());
    }
    setBoth(palette, QPalette::WindowText, text);
    setBoth(palette, QPalette::Text, text);
    setBoth(palette, QPalette::ButtonText, text);
    // These three roles are not set in the loop above, so a role left out here would have no
    // disabled colour chosen by this function.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

void applyWindowAppearance(QWidget& window, Appearance appearance) {
    // The property goes first because setPalette sends a palette change event at once, and a
    // handler that reads the property then finds the new appearance.
    window.setProperty(detail::kAppearanceProperty, static_cast<int>(appearance));
    window.setPalette(paletteFor(appearance));
    // Dialogs and menus the window opens take its palette too.
    window.setAttribute(Qt::WA_WindowPropagation);
}

// The dark palette with one change, the raised panel colour as window background. Unlike the
// window variant, it does not turn on propagation to the windows opened from the popup.
void applyWorkspacePopupLook(QWidget& popup) {
    QPalette palette = paletteFor(Appearance::dark);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, Palette::elevatedPanel());
    popup.setProperty(detail::kAppearanceProperty, static_cast<int>(Appearance::dark));
    popup.setPalette(palette);
}

// `owner` owns the action, while `window` is the context of the connection: once the window is
// destroyed the handler is disconnected, so the captured pointer is not used after that.
void installCloseWindowShortcut(QWidget& window, QObject* owner) {
    auto* close = new QAction(owner);
    close->setObjectName(QStringLiteral("mirel.closeWindow"));
    // Ctrl+W whatever the platform theme's Close binding is.
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Adds the platform's other Close bindings and skips those already listed. Where the
    // platform's only binding is Ctrl+W, the list keeps its single entry.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(key))
            keys.append(key);
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    // Only a fresh press closes: the repeats of a Ctrl+W held down (or left down by an input tool
    // that stopped before its key releases) would close every window that takes the focus next,
    // a workspace as soon as it shows.
    close->setAutoRepeat(false);
    // It acts only for its own window, while that shows and is the window the key went to: a
    // hidden or minimized window, or one the key was not sent to, is never closed by it.
    QObject::connect(close, &QAction::triggered, &window, [target = &window] {
        if (!target->isVisible() || target->isMinimized()) {
            return;
        }
        const QWidget* keyed = routedKeyWindow();
        // A known key window decides alone, and the active state counts only when there is none.
        // With the key routed to window A, the action of window B returns here even if B is
        // active.
        if (keyed != nullptr ? keyed != target : !target->isActiveWindow()) {
            return;
        }
        target->close();
    });
    // The action needs a widget for its window-wide shortcut to work; being owned by `owner` alone
    // does not give it one.
    window.addAction(close);
    installWindowKeyRouting(*qApp);
}

// The application's own icon, drawn from its SVG at the sizes desktops ask for.
QIcon applicationIcon() {
    QSvgRenderer renderer(QStringLiteral(":/mirel/application/mirel.svg"));
    QIcon icon;
    // An SVG that is missing or cannot be parsed gives a null icon rather than a set of blank
    // pixmaps.
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so without the fill the transparent parts of
        // the drawing would show garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting ends before the image is converted, so the pixmap is made from a finished image
        // with no painter active on it.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void applyApplicationLook(QApplication& application) {
    // The factory returns null for a style it does not have, and the current style then stays. The
    // application takes ownership of the one it is given.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(style);
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setFont(Typography::controlLabel());
    // Light is the default for widgets without a palette of their own; applyWindowAppearance
    // overrides it window by window. Tooltips have a separate palette, set dark below.
    QApplication::setPalette(paletteFor(Appearance::light));
    QToolTip::setPalette(paletteFor(Appearance::dark));
    QToolTip::setFont(Typography::font(12, QFont::Normal));
    installKeyboardActivation(application);
    installWidgetsAccessibility();
    DesktopPreferences::shared().watchPortal();
}

}  // namespace mirel::widgets

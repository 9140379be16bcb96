#pragma once

#include <QFont>
#include <QStringList>

namespace mirel::widgets {

// The named text styles of the desktop's type scale, at the sizes a 13-pixel body text implies.
enum class TextStyle { title3, body, callout, caption, caption2 };

// The font roles of the workspace window (inspectors, panels, transport bar, conversation panel,
// agents sheet) and of every dialog. All are Inter for Latin text with Noto Sans CJK SC for
// Chinese, sized in logical pixels (the desktop's device pixel ratio scales them), so that a
// role looks the same on every screen. Each role is built once and shared.
class Typography {
public:
    static const QFont& panelTitle();            // title 3, semibold
    static const QFont& inspectorPanelTitle();   // 14, medium
    static const QFont& sectionTitle();          // body, semibold
    static const QFont& inspectorGroupTitle();   // 13, medium
    static const QFont& inspectorFieldLabel();   // 12, medium
    static const QFont& inspectorChildTitle();   // 13, regular
    static const QFont& controlLabel();          // body, regular
    static const QFont& workspaceChromeLabel();  // 13, medium
    static const QFont& metadata();              // caption, regular
    static const QFont& supporting();            // callout, regular
    static const QFont& conversationMessage();   // 14, regular

    // The application's font at another size and weight (e.g. 10 pixels semibold).
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
    static qreal pixelSize(TextStyle style);
    // The system's monospaced family at a style's size, for text shown as it runs (commands,
    // paths).
    static QFont monospaced(TextStyle style);

    // "Inter", then "Noto Sans CJK SC" for the characters Inter lacks.
    static const QStringList& families();
};

// The font roles of the dashboard window: Geist before the shared families, at fixed sizes,
// regular weight.
class DashboardTypography {
public:
    static const QFont& sectionTitle();  // 18
    static const QFont& cardTitle();     // 13
    static const QFont& body();          // 14
    static const QFont& metadata();      // 10

    // Another size or weight of the dashboard's family (e.g. 13 medium for a card's title).
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // Geist, shipped with the application, then the shared families as fallbacks.
    static const QStringList& families();
};

}  // namespace mirel::widgets

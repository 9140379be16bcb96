/*
 * Builds the small Qt widgets from which the inspectors' sections are put together: a heading, a
 * switch row, a warning row and an empty vertical stack. The functions are independent and keep no
 * state; what they create belongs to the parent passed in through Qt's parent-child ownership.
 * Text given by key is set inside a callback registered with the shared localization object, while
 * the warning text is left to the caller.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundControlRows.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Widgets/WorkspaceInspectorTitleDescription.h"

namespace mirel::workspace::WorkspaceBackgroundControlRows {

QLabel* sectionTitle(const std::string& key, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(widgets::Typography::inspectorGroupTitle());
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    label->setPalette(colours);
    widgets::markAccessibleHeading(label);
    // The callback holds its own copy of the key, since the reference passed in may be gone when
    // it runs. The accessible name is read back from the label so that both stay the same text.
    widgets::Localization::shared().track(label, [label, key] {
        label->setText(widgets::localized(key));
        label->setAccessibleName(label->text());
    });
    return label;
}

DescribedToggle describedToggle(const std::string& titleKey, const std::string& descriptionKey,
                                bool isParent, std::function<void(bool)> onToggle, QWidget* parent,
                                int spacing) {
    DescribedToggle result;
    result.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(result.row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(spacing);
    auto* title = new widgets::WorkspaceInspectorTitleDescription(
        titleKey, descriptionKey, {},
        isParent ? widgets::Typography::inspectorGroupTitle() : widgets::Typography::font(13),
        widgets::Palette::textPrimary(), result.row);
    layout->addWidget(title, 1);
    result.toggle = new widgets::SwitchToggle(result.row);
    result.toggle->setCheckable(true);
    // The switch shows no text of its own, so the title and description beside it are repeated as
    // its accessible name and description.
    widgets::Localization::shared().track(
        result.toggle, [toggle = result.toggle, titleKey, descriptionKey] {
            toggle->setAccessibleName(widgets::localized(titleKey));
            toggle->setAccessibleDescription(widgets::localized(descriptionKey));
        });
    QObject::connect(result.toggle, &widgets::SwitchToggle::clicked, result.toggle,
                     [onToggle = std::move(onToggle)](bool checked) {
                         // An empty callback is allowed; calling an empty std::function would
                         // throw.
                         if (onToggle)
                             onToggle(checked);
                     });
    layout->addWidget(result.toggle);
    return result;
}

// Writes the new label to `text` unconditionally, so that pointer must not be null. The label
// starts empty and belongs to the returned row.
QWidget* warningRow(QLabel** text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QFont caption = widgets::Typography::font(widgets::TextStyle::caption);
    auto* symbol = new QLabel(row);
    // Sizing the triangle to the caption font's line height matches it to one line of text; top
    // alignment keeps it beside the first line when the text wraps.
    const int symbolSize = QFontMetrics(caption).height();
    symbol->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", widgets::Palette::destructive())
            .pixmap(QSize(symbolSize, symbolSize), row->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignTop);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* label = new QLabel(row);
    label->setFont(caption);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(widgets::Palette::destructive().name()));
    layout->addWidget(label, 1);
    *text = label;
    return row;
}

// The stack starts empty; callers add children through the widget's layout().
QWidget* stack(int spacing, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

}  // namespace mirel::workspace::WorkspaceBackgroundControlRows

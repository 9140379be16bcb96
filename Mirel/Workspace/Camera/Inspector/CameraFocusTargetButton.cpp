/*
 * Paints a focus target tile by hand: background, outline, symbol and a title that is shortened
 * when space runs out. The size hints and `paintEvent` build on the same measures (symbol 13, gap
 * 8, side padding 24 in total, height 34), so a change to one must be made in the others. The
 * selection is set from outside through `setSelected`; a click doesn't change it.
 */
#include "Mirel/Workspace/Camera/Inspector/CameraFocusTargetButton.h"

#include <QAccessible>
#include <QPainter>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

namespace mirel::workspace {

using widgets::Palette;
using widgets::withOpacity;

CameraFocusTargetButton::CameraFocusTargetButton(std::string titleKey, std::string helpKey,
                                                 std::string symbolName, QWidget* parent)
    : QAbstractButton(parent),
      symbolName_(std::move(symbolName)),
      hover_(new widgets::WorkspaceInspectorHoverState(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(widgets::Typography::font(11, QFont::Medium));
    auto* help = widgets::WorkspaceImmediateHelp::whileHovered(this, {});
    widgets::Localization::shared().track(this, [this, help, titleKey, helpKey] {
        setText(widgets::localized(titleKey));
        setAccessibleName(text());
        help->setHelpText(widgets::localized(helpKey));
        // The size hint depends on the title, so a new text has to make the layout ask again.
        updateGeometry();
    });
}

void CameraFocusTargetButton::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    QAccessible::State state;
    // The event carries the flags that changed, not their new values, so `selected` is set here
    // for deselection as well.
    state.selected = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
    update();
}

bool CameraFocusTargetButton::isHovering() const {
    return hover_->isHovering();
}

QSize CameraFocusTargetButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 60 wide gives 13 + 8 + 60 + 24 = 105.
    return QSize(13 + 8 + metrics.horizontalAdvance(text()) + 24, 34);
}

QSize CameraFocusTargetButton::minimumSizeHint() const {
    // Leaves out the title, which can be elided, so two tiles can share a narrow row.
    return QSize(13 + 24, 34);
}

void CameraFocusTargetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.42);
    const qreal hover = isEnabled() ? hover_->progress() : 0;
    QColor fill;
    QColor border;
    if (isSelected_) {
        fill = withOpacity(Palette::workspaceAccent(), 0.16);
        border = withOpacity(Palette::workspaceSelectionBorder(), 0.72);
    } else {
        // Blends between the resting and the hovered opacity: at hover 0.5 the fill is at 0.75 and
        // the border at 0.54.
        fill = withOpacity(Palette::control(), 0.58 + (0.92 - 0.58) * hover);
        border = withOpacity(Palette::separator(), 0.36 + (0.72 - 0.36) * hover);
    }
    // The inset is half the pen width, which keeps the whole outline inside the widget instead of
    // having it cut at the edge.
    const QRectF tile = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(border, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 8, 8);

    const QColor content = Palette::textPrimary();
    const QFontMetrics metrics(font());
    // The reverse of `sizeHint`: what is left for the title after padding, symbol and gap. It goes
    // negative on a very narrow tile, hence the lower bound of 0 below.
    const int available = width() - 24 - 13 - 8;
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0, available));
    // Symbol and title are centred as one group, measured with the elided title. In a tile 145
    // wide, a title of 60 makes a group of 81: the symbol starts at 32 and the text at 53.
    const int contentWidth = 13 + 8 + metrics.horizontalAdvance(title);
    int x = (width() - contentWidth) / 2;
    widgets::Icons::icon(symbolName_, content)
        .paint(&painter, QRect(x, (height() - 13) / 2, 13, 13));
    x += 13 + 8;
    painter.setPen(content);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

}  // namespace mirel::workspace

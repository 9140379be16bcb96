/*
 * Shows a clickable header row with a painted chevron above content that can be folded away. The
 * header holds the expanded flag and the group reads it from there, so there is no second copy to
 * keep in step; the group itself only shows or hides a holder around the content. A click flips
 * the state through setExpanded and then emits expansionToggled, while a call to setExpanded from
 * outside emits nothing.
 */
#include "Mirel/Widgets/WorkspaceInspectorDisclosureGroup.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

namespace mirel::widgets {

namespace {
constexpr int kCell = 40;
constexpr int kTile = 32;
}  // namespace

WorkspaceInspectorDisclosureHeader::WorkspaceInspectorDisclosureHeader(QWidget* label,
                                                                       QWidget* parent)
    : QAbstractButton(parent), label_(label), hover_(new WorkspaceInspectorHoverState(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row_ = new QHBoxLayout(this);
    // The right margin keeps the label out of the chevron cell, which is painted and is not a
    // child widget the layout knows of.
    row_->setContentsMargins(0, 0, kCell, 0);
    row_->setSpacing(8);
    if (label_) {
        label_->setParent(this);
        // Without this the label would receive the mouse events over it, and the header would not
        // get them directly as a button.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row_->addWidget(label_, 1, Qt::AlignVCenter);
    }
    Localization::shared().track(this, [this] { updateTexts(); });
}

void WorkspaceInspectorDisclosureHeader::updateTexts() {
    setAccessibleName(
        localized(isExpanded_ ? "workspace.inspector.collapse" : "workspace.inspector.expand"));
}

void WorkspaceInspectorDisclosureHeader::setExpanded(bool expanded) {
    if (expanded == isExpanded_)
        return;
    isExpanded_ = expanded;
    // The accessible name depends on the flag, so it is set again after the flag has changed.
    updateTexts();
    update();
}

bool WorkspaceInspectorDisclosureHeader::isHovering() const {
    return hover_->isHovering();
}

QSize WorkspaceInspectorDisclosureHeader::sizeHint() const {
    const QSize label = label_ ? label_->sizeHint() : QSize();
    return QSize(label.width() + 8 + kCell, std::max(label.height(), kCell));
}

// Only the label's height counts. The width is 40 + 8 = 48 for any label, so the row can become
// narrower than its label asks for.
QSize WorkspaceInspectorDisclosureHeader::minimumSizeHint() const {
    const QSize label = label_ ? label_->minimumSizeHint() : QSize();
    return QSize(kCell + 8, std::max(label.height(), kCell));
}

void WorkspaceInspectorDisclosureHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cell sits at the right edge, centred vertically. In a header of 200 by 60 it starts at
    // (160, 10), the tile at (164, 14) and the symbol at (173, 23).
    const QRectF cell(width() - kCell, (height() - kCell) / 2.0, kCell, kCell);
    const QRectF tile =
        QRectF(0, 0, kTile, kTile).translated(cell.center() - QPointF(kTile / 2.0, kTile / 2.0));
    const qreal hover = isEnabled() ? hover_->progress() : 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::control(), 0.58 + (0.94 - 0.58) * hover));
    painter.drawRoundedRect(tile, 8, 8);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QRect symbol(static_cast<int>(tile.center().x()) - 7,
                       static_cast<int>(tile.center().y()) - 7, 14, 14);
    Icons::icon(isExpanded_ ? "chevron.up" : "chevron.down", Palette::textPrimary())
        .paint(&painter, symbol);
}

WorkspaceInspectorDisclosureGroup::WorkspaceInspectorDisclosureGroup(QWidget* label,
                                                                     QWidget* content,
                                                                     bool expanded, QWidget* parent)
    : QWidget(parent),
      header_(new WorkspaceInspectorDisclosureHeader(label, this)),
      content_(content),
      contentHolder_(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    auto* holderLayout = new QVBoxLayout(contentHolder_);
    // The 12-pixel gap belongs to the holder, so it disappears together with the content.
    holderLayout->setContentsMargins(0, 12, 0, 0);
    holderLayout->setSpacing(0);
    // The content is required; only the label may be null.
    content_->setParent(contentHolder_);
    holderLayout->addWidget(content_);
    layout->addWidget(contentHolder_);
    header_->setExpanded(expanded);
    // Only a collapsed group hides its content here: showing it explicitly would lay it out at
    // once, at the size of a widget not yet placed, and lay it out again when the group shows.
    if (!expanded) {
        contentHolder_->hide();
    }
    connect(header_, &QAbstractButton::clicked, this, [this] {
        setExpanded(!isExpanded());
        Q_EMIT expansionToggled(isExpanded());
    });
}

// Flag and visibility change together: isExpanded() answers from the header, while the holder
// decides what is seen.
void WorkspaceInspectorDisclosureGroup::setExpanded(bool expanded) {
    header_->setExpanded(expanded);
    contentHolder_->setVisible(expanded);
}

}  // namespace mirel::widgets

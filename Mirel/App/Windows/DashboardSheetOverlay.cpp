#include "Mirel/App/Windows/DashboardSheetOverlay.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::app {

DashboardSheetOverlay::DashboardSheetOverlay(QWidget* card, QWidget& host)
    : QWidget(&host), card_(card) {
    setObjectName(QStringLiteral("app.dashboard.sheet"));
    // The scrim itself is no stop for Tab or a reader: the card's controls are.
    setFocusPolicy(Qt::NoFocus);
    // Named as its card is, in the language shown: the card renames itself first, as it
    // follows the language from before the scrim was made.
    widgets::Localization::shared().track(this,
                                          [this] { setAccessibleName(card_->accessibleName()); });
    card_->setParent(this);
    setGeometry(host.rect());
    host.installEventFilter(this);
    placeCard();
    modality_ = new widgets::OverlayModality(*this);
    show();
    raise();
}

void DashboardSheetOverlay::setInitialFocus(QWidget* widget) {
    modality_->setInitialFocus(widget);
}

void DashboardSheetOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor backdrop = widgets::Palette::shadow(widgets::Appearance::light);
    backdrop.setAlpha(71);
    painter.fillRect(rect(), backdrop);
}

namespace {

// Ctrl+W, or the platform's own Close key, freshly pressed (not the repeat of a held key).
bool isCloseKey(const QKeyEvent& event) {
    if (event.isAutoRepeat()) {
        return false;
    }
    const QKeySequence pressed(event.keyCombination());
    return pressed == QKeySequence(Qt::CTRL | Qt::Key_W) ||
           QKeySequence::keyBindings(QKeySequence::Close).contains(pressed);
}

}  // namespace

bool DashboardSheetOverlay::event(QEvent* event) {
    // The window's Close key closes the sheet, not the window under it.
    if (event->type() == QEvent::ShortcutOverride && isCloseKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DashboardSheetOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || isCloseKey(*event)) {
        Q_EMIT dismissRequested();
        return;
    }
    // Keys stop here: the dashboard below waits until the sheet is gone.
    event->accept();
}

void DashboardSheetOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

bool DashboardSheetOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardSheetOverlay::placeCard() {
    const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
    const QSize shown = size.boundedTo(this->size());
    card_->setGeometry(
        QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
}

}  // namespace mirel::app

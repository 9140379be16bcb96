/*
 * Implements two header controls: a search field that sizes itself to its placeholder, and a bell
 * button with an unread badge. In the search field, text, focus and shortcut hint all feed
 * updateTrailing, which decides what stands at the trailing edge. Focus changes of the inner line
 * edit arrive through an event filter, since the frame around it is painted by the outer widget.
 * The bell derives both its label and its badge from one stored count.
 */
#include "Mirel/Dashboard/Views/DashboardHeaderActions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::dashboard {

namespace {
using widgets::DashboardButtonHoverTone;
using widgets::localized;
using widgets::Palette;
}  // namespace

DashboardFloatingSearch::DashboardFloatingSearch(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.search"));
    // The starting width is the minimum; fitToPlaceholder replaces it once a placeholder or hint
    // is set.
    setFixedSize(kMinimumWidth, 40);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::IBeamCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(9);
    auto* glass = new QLabel(this);
    glass->setPixmap(
        widgets::Icons::icon("magnifyingglass", Palette::dashboardTextSecondary()).pixmap(16, 16));
    // The magnifier only marks the field: no element of its own.
    widgets::markAccessibleHidden(glass);
    row->addWidget(glass);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("dashboard.search.field"));
    field_->setFrame(false);
    field_->setFont(widgets::DashboardTypography::font(13));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                         "color: %1; }")
                              .arg(Palette::dashboardTextSecondary().name()));
    // Without this filter the outer widget would not learn of the field's focus changes, and the
    // frame and clear button would go stale.
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    hint_ = new QLabel(this);
    hint_->setFont(widgets::DashboardTypography::font(11, QFont::Medium));
    QPalette tertiary = hint_->palette();
    tertiary.setColor(QPalette::WindowText, Palette::dashboardTextTertiary());
    hint_->setPalette(tertiary);
    row->addWidget(hint_);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("dashboard.search.clear"));
    clear_->setAutoRaise(true);
    clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    widgets::applyDashboardPlainButtonStyle(*clear_, 8, DashboardButtonHoverTone::standard);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setIcon(widgets::Icons::icon("xmark.circle.fill", Palette::dashboardTextTertiary()));
    clear_->setIconSize(QSize(14, 14));
    clear_->setFixedSize(20, 20);
    // Read in the interface language, also after a live switch.
    widgets::Localization::shared().track(clear_, [clear = clear_] {
        clear->setAccessibleName(localized("dashboard.search.clear"));
    });
    row->addWidget(clear_);
    // Clearing goes through textChanged like typing does, so the trailing edge is updated and
    // queryChanged is emitted with an empty text.
    connect(clear_, &QToolButton::clicked, this, [this] { field_->clear(); });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateTrailing();
        Q_EMIT queryChanged(text);
    });
    // Sets the initial visibility: with no text and no hint, neither the hint nor the clear button
    // shows.
    updateTrailing();
}

QString DashboardFloatingSearch::query() const {
    return field_->text();
}

void DashboardFloatingSearch::setQuery(const QString& query) {
    // Setting an equal text again would move the cursor to the end and drop the undo history, so a
    // query echoed back while the user types is ignored.
    if (field_->text() != query) {
        field_->setText(query);
    }
}

void DashboardFloatingSearch::setPlaceholder(const QString& placeholder) {
    field_->setPlaceholderText(placeholder);
    // A reader names the field by what it searches, as the placeholder says.
    field_->setAccessibleName(placeholder);
    setAccessibleName(placeholder);
    fitToPlaceholder();
}

void DashboardFloatingSearch::fitToPlaceholder() {
    // Wide enough for the whole placeholder beside the glass and the shortcut hint, in the
    // interface language; never narrower than the field's own minimum.
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int text =
        field_->fontMetrics().horizontalAdvance(field_->placeholderText()) + 2 * kTextMargin;
    // Counts the hint whenever one is set, even while typed text hides it, so the width does not
    // jump during typing.
    const int hint =
        shortcutHint_ ? hint_->fontMetrics().horizontalAdvance(*shortcutHint_) + spacing : 0;
    // The 16 is the width of the magnifier. With margins of 12 and spacing of 9 the fixed part is
    // 12 + 16 + 9 + 12 = 49; a hint 20 wide adds 29 more.
    const int needed = margins.left() + 16 + spacing + text + hint + margins.right();
    // The upper bound wins over a long placeholder, which then does not fit in full.
    setFixedWidth(std::clamp(needed, kMinimumWidth, kMaximumWidth));
}

void DashboardFloatingSearch::setShortcutHint(const std::optional<QString>& hint) {
    // Both calls below read the stored hint, so it is assigned first. Passing nullopt removes the
    // hint and gives its width back.
    shortcutHint_ = hint;
    updateTrailing();
    fitToPlaceholder();
}

void DashboardFloatingSearch::focusSearch() {
    // Emitted here as well as on focus-in, because a field that already has the focus gets no new
    // focus event.
    Q_EMIT dismissNotifications();
    field_->setFocus(Qt::ShortcutFocusReason);
}

void DashboardFloatingSearch::dismissSearch() {
    // Drops the focus but leaves the text, so the query stays in force.
    if (field_->hasFocus()) {
        field_->clearFocus();
    }
}

void DashboardFloatingSearch::updateTrailing() {
    const bool empty = field_->text().isEmpty();
    // The hint needs an empty field, the clear button needs text and focus, so the two are never
    // shown together. Text in an unfocused field shows neither.
    hint_->setVisible(empty && shortcutHint_.has_value());
    hint_->setText(shortcutHint_.value_or(QString()));
    clear_->setVisible(!(empty && shortcutHint_) && field_->hasFocus() && !empty);
    // Repaints the frame, whose colour and border width depend on the focus.
    update();
}

bool DashboardFloatingSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) {
            Q_EMIT dismissNotifications();
            updateTrailing();
        } else if (event->type() == QEvent::FocusOut) {
            updateTrailing();
        }
    }
    // The events are just observed: the base class returns false, so the line edit still handles
    // its own focus change.
    return QWidget::eventFilter(watched, event);
}

void DashboardFloatingSearch::mousePressEvent(QMouseEvent* event) {
    // A press on the frame or the magnifier puts the cursor in the field, so the whole box acts as
    // the input.
    focusSearch();
    QWidget::mousePressEvent(event);
}

void DashboardFloatingSearch::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void DashboardFloatingSearch::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void DashboardFloatingSearch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the outer half of the 2 pixel focus border, which would
    // otherwise be cut off at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool focused = field_->hasFocus();
    // Focus takes precedence over hover: the hover tint is used just while the field is unfocused.
    if (focused) {
        painter.setPen(QPen(Palette::dashboardBlue(), 2));
        painter.setBrush(QColor(255, 255, 255, 235));
    } else {
        painter.setPen(QPen(Palette::dashboardBorder(), 1));
        painter.setBrush(hovering_ ? QColor(0, 0, 0, 14) : Palette::dashboardCard());
    }
    painter.drawRoundedRect(shape, 10, 10);
}

DashboardNotificationButton::DashboardNotificationButton(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("dashboard.notifications.button"));
    setFixedSize(38, 38);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    widgets::applyDashboardPlainButtonStyle(*this, 9, DashboardButtonHoverTone::standard);
    // Ties the label to the interface language, since its text is built from localized strings.
    widgets::Localization::shared().track(this, [this] { updateLabel(); });
}

void DashboardNotificationButton::setUnreadCount(int count) {
    unread_ = count;
    // The label and the painted badge are separate outputs of the count, so both are renewed here.
    updateLabel();
    update();
}

QString DashboardNotificationButton::badgeText() const {
    // Zero and negative counts give an empty text, which paintEvent takes as no badge.
    if (unread_ < 1) {
        return {};
    }
    // 99 reads "99" and 100 reads "99+", which bounds the badge's width.
    return unread_ < 100 ? QString::number(unread_) : QStringLiteral("99+");
}

void DashboardNotificationButton::updateLabel() {
    // The label gives the exact number where the badge is capped: at 250 unread the badge shows
    // "99+" and the label is given 250.
    setAccessibleName(unread_ < 1 ? localized("dashboard.notifications")
                                  : localized("dashboard.notifications.unread",
                                              {{"count", QString::number(unread_)}}));
    setToolTip(accessibleName());
}

void DashboardNotificationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting the 38 pixel button by 11 on each side leaves a 16 pixel bell in the middle.
    widgets::Icons::icon("bell", Palette::dashboardTextSecondary())
        .paint(&painter, rect().adjusted(11, 11, -11, -11));
    const QString badge = badgeText();
    if (badge.isEmpty()) {
        return;
    }
    QFont font = widgets::DashboardTypography::font(8, QFont::Bold);
    painter.setFont(font);
    // One digit gets no padding and normally stays at the minimum of 14, a circle given the height
    // of 14 and radius of 7. From 10 on, 4 pixels on each side stretch it into a capsule: text 10
    // wide gives 18.
    const int padding = unread_ >= 10 ? 4 : 0;
    const int badgeWidth = std::max(14, QFontMetrics(font).horizontalAdvance(badge) + 2 * padding);
    const QRectF capsule(width() - badgeWidth + 2, 1, badgeWidth, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 59, 48));
    painter.drawRoundedRect(capsule, 7, 7);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, badge);
}

}  // namespace mirel::dashboard

/*
 * Draws a notification card and fills it with either a list of messages or the detail of one. Data
 * enters through setState, which replaces the whole state and calls rebuild; rebuild discards the
 * old widgets and builds the list or the detail, depending on whether selectedItem finds a
 * message. Control leaves as signals: a click on a row, back, close or retry changes nothing here,
 * and the card shows something else only once the host calls setState again. The widget pointers
 * handed out by the accessors are therefore good only until the next rebuild.
 */
#include "Mirel/Notifications/Views/DashboardNotificationPopover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Notifications/Views/DashboardNotificationHTMLView.h"
#include "Mirel/Notifications/Views/DashboardNotificationStates.h"
#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::notifications {

namespace {

using Phase = DashboardNotificationPhase;
using widgets::DashboardTypography;
using widgets::localized;

// Header and body are fixed heights that add up to the card: 66 + 454 = 520, which is kHeight.
// Changing one means adjusting the other, or kHeight, with it.
constexpr int kHeaderHeight = 66;
constexpr int kBodyHeight = 454;

// Plain text format matters because titles and messages come from the notification data: any
// markup in them is shown literally instead of being interpreted by QLabel. A null parent is
// allowed when the caller hands the label to an owner afterwards.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexRgb)));
    return label;
}

// A scroll area with no frame and a white page.
QScrollArea* plainScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, which word-wrapped text needs, and fill its
    // height when the content is short.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                       "{ background: white; }"));
    return scroll;
}

}  // namespace

DashboardNotificationPopover::DashboardNotificationPopover(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("dashboard.notifications.popover"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The popover has to be able to take keyboard focus, or Escape would not reach keyPressEvent
    // when no child holds the focus.
    setFocusPolicy(Qt::StrongFocus);
    // The widget is larger than the card by the shadow margin on every side: 384 + 2 * 28 = 440
    // wide and 520 + 2 * 28 = 576 high. A host that positions the popover has to allow for these
    // 28 pixels.
    setFixedSize(kWidth + 2 * kShadowMargin, kHeight + 2 * kShadowMargin);
    card_ = new QWidget(this);
    card_->setGeometry(kShadowMargin, kShadowMargin, kWidth, kHeight);
    // Content never paints over the card's rounded corners and outline.
    QPainterPath clip;
    // The mask is inset by the 1 pixel outline, and its radius is 15 where the painted card has
    // 16, so the two curves run parallel. The outline is painted by the popover underneath card_,
    // so without the inset the content would cover it.
    clip.addRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), 15, 15);
    card_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(1, 1, 1, 1);
    cardLayout_->setSpacing(0);
    // The texts are resolved while the widgets are built, so a language change needs a full
    // rebuild. The constructor itself creates no content: that comes from this callback or from
    // setState.
    widgets::Localization::shared().track(this, [this] { rebuild(); });
}

DashboardNotificationPopover::~DashboardNotificationPopover() = default;

// The new state is not compared with the old one, so each call rebuilds everything, even for equal
// data. With a message open this also creates a new web view and loads its HTML again. Pointers
// obtained earlier from selectedItem() dangle afterwards, because the items are replaced.
void DashboardNotificationPopover::setState(State state) {
    state_ = std::move(state);
    rebuild();
}

int DashboardNotificationPopover::unreadCount() const {
    return static_cast<int>(std::count_if(state_.items.begin(), state_.items.end(),
                                          [](const auto& item) { return !item.isRead; }));
}

// Returns a pointer into state_.items, or null when nothing is selected or the identifier matches
// no item. A stale identifier therefore falls back to the list in rebuild. If two items share an
// identifier, the first one wins.
const DashboardNotificationItem* DashboardNotificationPopover::selectedItem() const {
    if (!state_.selectedItemID) {
        return nullptr;
    }
    for (const DashboardNotificationItem& item : state_.items) {
        if (item.id == *state_.selectedItemID) {
            return &item;
        }
    }
    return nullptr;
}

// An empty result means no subtitle, and buildListMode then creates no label for it. With loaded
// items of which two are unread the count passed on is 2; with all of them read the text is empty.
QString DashboardNotificationPopover::summary() const {
    switch (state_.phase) {
        case Phase::loading:
            return localized("notifications.popover.syncing");
        case Phase::loaded: {
            const int unread = unreadCount();
            return unread >= 1 ? localized("notifications.popover.unread", {{"count", unread}})
                               : QString();
        }
        case Phase::empty:
            return state_.requiresLogin ? localized("notifications.popover.signedOut") : QString();
        case Phase::error:
            return localized("notifications.popover.syncFailed");
    }
    return {};
}

// An authorization that has not been supplied counts as no, so the button stays hidden until the
// host passes a status.
bool DashboardNotificationPopover::showsSystemNotificationButton() const {
    return state_.systemNotificationAuthorization &&
           state_.systemNotificationAuthorization->status ==
               SystemNotificationAuthorizationStatus::notDetermined;
}

void DashboardNotificationPopover::rebuild() {
    // Cleared first because the builders set only what their mode contains: the list has no back
    // button or web view, the detail has no summary, and the system button is optional in both.
    // Without this the accessors would keep returning widgets of the discarded mode.
    systemButton_ = nullptr;
    closeButton_ = nullptr;
    backButton_ = nullptr;
    summaryLabel_ = nullptr;
    htmlView_ = nullptr;
    body_ = nullptr;
    if (content_ != nullptr) {
        // Out of the layout at once: the old mode is deleted only on a later turn.
        cardLayout_->removeWidget(content_);
        content_->hide();
        // Deletion has to wait, since a rebuild can start inside a click on one of these widgets:
        // a row emits selectedItemChanged, the host answers with setState, and control then
        // returns to the row's own signal code.
        content_->deleteLater();
    }
    // The item points into state_, so state_ must not change until the builder has returned.
    const DashboardNotificationItem* item = selectedItem();
    content_ = item != nullptr ? buildDetailMode(*item) : buildListMode();
    cardLayout_->addWidget(content_);
    content_->show();
}

// The click is only forwarded as a signal; asking the system for permission is up to the host. The
// button belongs to the header it is made for and goes away with it at the next rebuild.
QAbstractButton* DashboardNotificationPopover::makeSystemNotificationButton(QWidget* parent) {
    auto* button = new DashboardPlainButton(8, DashboardButtonHoverTone::standard, parent);
    button->setObjectName(QStringLiteral("dashboard.notifications.enableSystem"));
    button->setFixedSize(32, 32);
    button->setSymbol("bell.badge", 13, DashboardOverlayPalette::primary());
    button->setToolTip(localized("notifications.popover.enableSystem"));
    button->setAccessibleName(localized("notifications.popover.enableSystem"));
    connect(button, &QAbstractButton::clicked, this,
            &DashboardNotificationPopover::systemNotificationAuthorizationRequested);
    return button;
}

QAbstractButton* DashboardNotificationPopover::makeCloseButton(QWidget* parent, bool labelled) {
    auto* button = new DashboardPlainButton(8, DashboardButtonHoverTone::standard, parent);
    button->setObjectName(QStringLiteral("dashboard.notifications.close"));
    button->setFixedSize(32, 32);
    button->setSymbol("xmark", 12, DashboardOverlayPalette::primary());
    if (labelled) {
        button->setAccessibleName(localized("notifications.popover.close"));
    }
    connect(button, &QAbstractButton::clicked, this,
            &DashboardNotificationPopover::dismissRequested);
    return button;
}

QWidget* DashboardNotificationPopover::buildListMode() {
    auto* mode = new QWidget(card_);
    auto* layout = new QVBoxLayout(mode);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(mode);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addStretch();
    titles->addWidget(textLabel(localized("notifications.popover.title"),
                                DashboardTypography::font(18, QFont::DemiBold),
                                DashboardOverlayPalette::primary(), header));
    const QString subtitle = summary();
    if (!subtitle.isEmpty()) {
        summaryLabel_ = textLabel(subtitle, DashboardTypography::font(11),
                                  DashboardOverlayPalette::secondary(), header);
        titles->addWidget(summaryLabel_);
    }
    titles->addStretch();
    row->addLayout(titles);
    row->addStretch();
    if (showsSystemNotificationButton()) {
        systemButton_ = makeSystemNotificationButton(header);
        row->addWidget(systemButton_);
    }
    closeButton_ = makeCloseButton(header, true);
    row->addWidget(closeButton_);
    layout->addWidget(header);

    // The body is created with card_ as its parent, but adding it to this layout moves it under
    // the mode widget, so it is deleted together with content_.
    body_ = buildListBody();
    body_->setFixedHeight(kBodyHeight);
    layout->addWidget(body_);
    return mode;
}

// Picks one widget for the phase. Loading, empty and error return straight from the switch,
// whatever the items hold; only the loaded phase goes on to build rows.
QWidget* DashboardNotificationPopover::buildListBody() {
    // Shared by the empty phase and by a loaded phase without items. In both, requiresLogin
    // selects the sign-in text; otherwise only a title is set and the message keeps its default.
    const auto emptyState = [this]() -> QWidget* {
        DashboardNotificationMessageView::Content content;
        content.iconColor = DashboardOverlayPalette::secondary();
        content.iconBackground = DashboardOverlayPalette::subtle();
        if (state_.requiresLogin) {
            content.icon = "person.crop.circle.badge.exclamationmark";
            content.title = localized("notifications.popover.signIn.title");
            content.message = localized("notifications.popover.signIn.message");
        } else {
            content.icon = "bell.slash";
            content.title = localized("notifications.popover.empty.title");
        }
        return new DashboardNotificationMessageView(content, card_);
    };
    switch (state_.phase) {
        case Phase::loading:
            return new DashboardNotificationLoadingView(card_);
        case Phase::empty:
            return emptyState();
        case Phase::error: {
            auto* view = new DashboardNotificationMessageView(
                {"exclamationmark.circle", DashboardOverlayPalette::red(),
                 DashboardOverlayPalette::redSurface(),
                 localized("notifications.popover.loadFailed.title"),
                 localized("notifications.popover.loadFailed.message"), true},
                card_);
            connect(view, &DashboardNotificationMessageView::retryRequested, this,
                    &DashboardNotificationPopover::retryRequested);
            return view;
        }
        case Phase::loaded:
            break;
    }
    if (state_.items.empty()) {
        return emptyState();
    }
    QScrollArea* scroll = plainScrollArea(card_);
    // Hiding the bars does not stop scrolling: the wheel still moves the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 8, 12, 12);
    rows->setSpacing(10);
    for (const DashboardNotificationItem& item : state_.items) {
        auto* row = new DashboardNotificationRow(item, list);
        // Copied because the lambdas outlive this loop and may run after state_ has been replaced.
        // In the first one that can happen between the two signals: the host may call setState
        // while handling selectedItemChanged, and a reference to the item would then dangle before
        // markReadRequested is emitted.
        const std::string id = item.id;
        connect(row, &DashboardNotificationRow::openRequested, this, [this, id] {
            Q_EMIT selectedItemChanged(id);
            Q_EMIT markReadRequested(id);
        });
        connect(row, &DashboardNotificationRow::markReadRequested, this,
                [this, id] { Q_EMIT markReadRequested(id); });
        rows->addWidget(row);
    }
    // Takes up the spare height when there are few rows, keeping them at the top at their natural
    // height.
    rows->addStretch();
    // The scroll area takes ownership here, which is why list was created without a parent.
    scroll->setWidget(list);
    return scroll;
}

QWidget* DashboardNotificationPopover::buildDetailMode(const DashboardNotificationItem& item) {
    auto* mode = new QWidget(card_);
    auto* layout = new QVBoxLayout(mode);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(mode);
    header->setObjectName(QStringLiteral("detailHeader"));
    header->setFixedHeight(kHeaderHeight);
    // The selector names the header by its object name, so the border is not inherited by the
    // labels and buttons inside it. WA_StyledBackground makes the style paint the box of this
    // plain QWidget, border included.
    header->setStyleSheet(QStringLiteral("#detailHeader { border-bottom: 1px solid %1; }")
                              .arg(DashboardOverlayPalette::border().name()));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    auto* back = new DashboardPlainButton(8, DashboardButtonHoverTone::standard, header);
    back->setObjectName(QStringLiteral("dashboard.notifications.back"));
    back->setFixedSize(32, 32);
    back->setFill(DashboardOverlayPalette::subtle());
    back->setSymbol("chevron.left", 13, DashboardOverlayPalette::primary());
    back->setAccessibleName(localized("notifications.popover.back"));
    // No identifier means the list. The detail stays on screen until the host clears
    // selectedItemID through setState.
    connect(back, &QAbstractButton::clicked, this,
            [this] { Q_EMIT selectedItemChanged(std::nullopt); });
    backButton_ = back;
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addStretch();
    titles->addWidget(textLabel(localized("notifications.detail.title"),
                                DashboardTypography::font(16, QFont::DemiBold),
                                DashboardOverlayPalette::primary(), header));
    titles->addWidget(textLabel(QString::fromStdString(item.relativeTime),
                                DashboardTypography::font(11), DashboardOverlayPalette::tertiary(),
                                header));
    titles->addStretch();
    row->addLayout(titles);
    row->addStretch();
    if (showsSystemNotificationButton()) {
        systemButton_ = makeSystemNotificationButton(header);
        row->addWidget(systemButton_);
    }
    closeButton_ = makeCloseButton(header, false);
    row->addWidget(closeButton_);
    layout->addWidget(header);

    body_ = new QWidget(mode);
    body_->setObjectName(QStringLiteral("dashboard.notifications.detail"));
    body_->setFixedHeight(kBodyHeight);
    auto* detail = new QVBoxLayout(body_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(12);
    QLabel* title = textLabel(QString::fromStdString(item.title),
                              DashboardTypography::font(18, QFont::DemiBold),
                              DashboardOverlayPalette::primary(), body_);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setContentsMargins(20, 18, 20, 0);
    detail->addWidget(title);
    // A present but empty HTML string counts as none, so the plain message is shown instead of a
    // blank page. Either way the content gets stretch 1 and fills what the title leaves of the
    // body's 454 pixels.
    if (item.html && !item.html->empty()) {
        htmlView_ = new DashboardNotificationHTMLView({}, body_);
        htmlView_->setHtml(*item.html);
        detail->addWidget(htmlView_, 1);
    } else {
        QScrollArea* scroll = plainScrollArea(body_);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QLabel* message =
            textLabel(QString::fromStdString(item.message), DashboardTypography::font(13),
                      DashboardOverlayPalette::message(), nullptr);
        message->setObjectName(QStringLiteral("detailMessage"));
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        message->setContentsMargins(20, 0, 20, 20);
        // Gives the parentless label to the scroll area, which deletes it with the rest of the
        // mode.
        scroll->setWidget(message);
        detail->addWidget(scroll, 1);
    }
    layout->addWidget(body_);
    return mode;
}

// Paints the shadow first, then the white card over it, then the outline; the child widgets come
// on top of all three. The shadow's alpha is qRound(0.14 * 255) = 36.
void DashboardNotificationPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(kShadowMargin, kShadowMargin, kWidth, kHeight);
    widgets::paintRoundedRectShadow(painter, card, 16, QColor(17, 24, 39, qRound(0.14 * 255)), 16,
                                    QPointF(0, 14));
    QPainterPath shape;
    // The half pixel centres the 1 pixel pen on a pixel row: the left edge moves from 28 to 28.5,
    // so the line covers 28 to 29 instead of blurring across two pixels.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(DashboardOverlayPalette::border(), 1));
    painter.drawPath(shape);
}

// Escape only emits the signal, and closing is left to the host. Returning without the base call
// leaves the event accepted, so it does not travel on to the parent widget; other keys get the
// default handling.
void DashboardNotificationPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT dismissRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace mirel::notifications

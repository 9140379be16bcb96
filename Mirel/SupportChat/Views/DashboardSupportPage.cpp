/*
 * Builds the support chat page and keeps what it shows in line with the chat model. The
 * constructor creates every widget once; afterwards each model change or language change ends in
 * one refresh, which derives the visible part, the texts and the button states afresh from the
 * model and the account. User actions go the other way, as calls on the model or as signals to the
 * owner. A shown flag pairs the opening and closing of the model with the page's real visibility,
 * and account changes reach the model only while that flag is set.
 */
#include "Mirel/SupportChat/Views/DashboardSupportPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportComposer.h"
#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"
#include "Mirel/SupportChat/Views/DashboardSupportTimelineView.h"
#include "Mirel/SupportChat/Views/SupportChatIconButton.h"
#include "Mirel/SupportChat/Views/SupportChatPalette.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::supportchat {
namespace {

using widgets::DashboardTypography;
using widgets::Palette;

// With side margins of 64 each, the column stops growing once the page is wider than 1320 + 128 =
// 1448.
constexpr int kColumnMaximumWidth = 1320;

// The team's avatar with its online dot.
class SupportTeamAvatar final : public QWidget {
public:
    explicit SupportTeamAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(42, 42); }

protected:
    // Prefers the application's window icon and falls back to a gradient tile with a letter when
    // none is set. The dot is drawn in both cases and does not follow any status.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(0, 0, 42, 42);
        const QIcon application = QApplication::windowIcon();
        if (!application.isNull()) {
            application.paint(&painter, icon.toRect());
        } else {
            QPainterPath path;
            path.addRoundedRect(icon, 12, 12);
            QLinearGradient gradient(icon.topLeft(), icon.bottomRight());
            gradient.setColorAt(0, SupportChatPalette::accentBlue().lighter(125));
            gradient.setColorAt(1, SupportChatPalette::accentBlue());
            painter.fillPath(path, gradient);
            painter.setPen(Qt::white);
            painter.setFont(DashboardTypography::font(20, QFont::DemiBold));
            painter.drawText(icon, Qt::AlignCenter, QStringLiteral("M"));
        }
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(SupportChatPalette::statusGreen());
        // The dot spans 31 to 41, and half of its 2 wide outline brings it to 42, exactly the
        // widget's edge.
        painter.drawEllipse(QRectF(42 - 11, 42 - 11, 10, 10));
    }
};

// Plain text makes the label show markup characters as they are instead of interpreting them. The
// colour goes through the palette's WindowText role, which a label draws its text with; the parent
// owns the label.
QLabel* textLabel(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

}  // namespace

// Keeps a reference to the model, which must therefore outlive the page. The model is not opened
// here but on the first show event.
DashboardSupportPage::DashboardSupportPage(DashboardSupportModel& model,
                                           std::optional<std::string> accountID, QWidget* parent)
    : QWidget(parent), model_(model), accountID_(std::move(accountID)) {
    setObjectName(QStringLiteral("dashboard.support.page"));
    setAutoFillBackground(false);
    // Takes the focus when presented, so that Escape closes it at once.
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(64, 0, 64, 24);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnMaximumWidth);
    outer->addWidget(column);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(column);
    header->setFixedHeight(76);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new SupportTeamAvatar(header));
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    names->addStretch(1);
    title_ = textLabel(DashboardTypography::font(16, QFont::DemiBold),
                       SupportChatPalette::headerInk(), header);
    subtitle_ = textLabel(DashboardTypography::font(12), SupportChatPalette::headerMuted(), header);
    names->addWidget(title_);
    names->addWidget(subtitle_);
    names->addStretch(1);
    headerRow->addLayout(names, 1);
    stack->addWidget(header);
    auto* divider = new QFrame(column);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30);"));
    stack->addWidget(divider);

    conversation_ = new QStackedWidget(column);
    loading_ = new DashboardSupportLoadingView(conversation_);
    // One panel serves the sign-in, empty and failure states; refresh() rewrites its symbol and
    // texts for the state at hand.
    statePanel_ = new QWidget(conversation_);
    auto* panel = new QVBoxLayout(statePanel_);
    panel->setContentsMargins(30, 30, 30, 30);
    panel->setSpacing(12);
    // This stretch and the equal one after the button keep the panel's content in the vertical
    // middle.
    panel->addStretch(1);
    stateSymbol_ = new QLabel(statePanel_);
    stateSymbol_->setTextFormat(Qt::PlainText);
    stateSymbol_->setAlignment(Qt::AlignCenter);
    stateTitle_ = textLabel(DashboardTypography::font(15, QFont::DemiBold),
                            Palette::dashboardTextPrimary(), statePanel_);
    stateTitle_->setAlignment(Qt::AlignCenter);
    stateMessage_ = textLabel(DashboardTypography::font(12),
                              Palette::messageText(widgets::Appearance::light), statePanel_);
    stateMessage_->setAlignment(Qt::AlignCenter);
    stateMessage_->setWordWrap(true);
    stateButton_ = new QPushButton(statePanel_);
    stateButton_->setDefault(true);
    stateButton_->setCursor(Qt::PointingHandCursor);
    stateButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2563EB; color: white; border: none; border-radius: 6px;"
        " padding: 5px 14px; font-weight: 600; } QPushButton:hover { background: #1D4ED8; }"));
    panel->addWidget(stateSymbol_);
    panel->addWidget(stateTitle_);
    panel->addWidget(stateMessage_);
    panel->addWidget(stateButton_, 0, Qt::AlignHCenter);
    panel->addStretch(1);
    timeline_ = new DashboardSupportTimelineView(model_, conversation_);
    // The first widget added becomes the current one, so the placeholder is in front until
    // refresh() chooses.
    conversation_->addWidget(loading_);
    conversation_->addWidget(statePanel_);
    conversation_->addWidget(timeline_);
    // The stretch gives the conversation all the height that the header, divider and composer
    // leave over.
    stack->addWidget(conversation_, 1);
    composer_ = new DashboardSupportComposer(model_, column);
    stack->addWidget(composer_);

    // This button and the close button are children of the page itself and belong to no layout;
    // resizeEvent() places them.
    refresh_ = new SupportChatIconButton("arrow.clockwise", QSize(38, 38), 10, 18, this);
    refresh_->setFill(QColor(255, 255, 255, 128));
    refresh_->setObjectName(QStringLiteral("dashboard.support.refresh"));
    close_ = new SupportChatIconButton("xmark", QSize(38, 38), 10, 18, this);
    close_->setFill(QColor(255, 255, 255, 128));
    close_->setTint(Palette::dashboardTextSecondary());
    close_->setObjectName(QStringLiteral("dashboard.support.close"));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while the page or one of its children has the focus, so it does not close
    // the chat from elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);

    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.reload(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    connect(escape, &QShortcut::activated, this, [this] { Q_EMIT closeRequested(); });
    // The phase is read at the moment of the click, so one button can ask for a sign-in or retry
    // the load without being reconnected for each state.
    connect(stateButton_, &QPushButton::clicked, this, [this] {
        if (model_.phase().value == DashboardSupportPhase::Case::loginRequired) {
            Q_EMIT loginRequested();
        } else {
            model_.reload();
        }
    });
    connect(&model_, &DashboardSupportModel::changed, this, [this] { refresh(); });
    // Registered after all widgets exist, because retranslate() and the refresh() it ends with use
    // nearly all of them.
    widgets::Localization::shared().track(this, [this] { retranslate(); });
}

// Sets the fixed texts here and leaves those of the state panel to refresh(), which knows the
// state they depend on.
void DashboardSupportPage::retranslate() {
    title_->setText(widgets::localized("supportChat.page.title"));
    subtitle_->setText(widgets::localized("supportChat.page.subtitle"));
    refresh_->setAccessibleName(widgets::localized("supportChat.page.refreshLabel"));
    close_->setAccessibleName(widgets::localized("supportChat.page.closeLabel"));
    refresh();
}

// Depends on the model alone, not on the account held by the page.
DashboardSupportPage::Content DashboardSupportPage::content() const {
    using Case = DashboardSupportPhase::Case;
    const DashboardSupportPhase& phase = model_.phase();
    switch (phase.value) {
        case Case::idle:
        case Case::loading:
            // Keeps the timeline up while there is anything to show, so reloading a conversation
            // of 12 messages does not replace it with the placeholder. One outgoing message is
            // enough; the placeholder needs both lists to be empty.
            return model_.messages().empty() && model_.outboundMessages().empty()
                       ? Content::loading
                       : Content::timeline;
        case Case::loginRequired:
            return Content::signIn;
        case Case::empty:
            return Content::empty;
        case Case::loaded:
            return Content::timeline;
        case Case::failed:
            return Content::failure;
    }
    // Reached only if the phase holds a value outside the cases above; the switch has no default,
    // so a compiler can warn about a case added later.
    return Content::loading;
}

// Sets everything from the current state without comparing it to the previous one, so calling it
// repeatedly or in any order does no harm.
void DashboardSupportPage::refresh() {
    const Content shown = content();
    switch (shown) {
        case Content::loading:
            conversation_->setCurrentWidget(loading_);
            break;
        case Content::timeline:
            conversation_->setCurrentWidget(timeline_);
            break;
        case Content::signIn:
        case Content::empty:
        case Content::failure: {
            conversation_->setCurrentWidget(statePanel_);
            const char* symbol = shown == Content::signIn
                                     ? "person.crop.circle.badge.exclamationmark"
                                 : shown == Content::empty ? "bubble.left.and.bubble.right"
                                                           : "exclamationmark.triangle";
            stateSymbol_->setPixmap(
                widgets::Icons::icon(symbol, Palette::dashboardBlue()).pixmap(QSize(28, 28)));
            // The prefix is joined with ".title" and ".button" to form the text keys, so sign-in
            // looks up "supportChat.page.signIn.title".
            const char* prefix = shown == Content::signIn  ? "supportChat.page.signIn"
                                 : shown == Content::empty ? "supportChat.page.empty"
                                                           : "supportChat.page.failure";
            stateTitle_->setText(widgets::localized(std::string(prefix) + ".title"));
            // An empty conversation needs neither an explanation nor a button, so its panel shows
            // just the symbol and the title. For a failure the text comes from the model's phase.
            stateMessage_->setVisible(shown != Content::empty);
            stateMessage_->setText(shown == Content::signIn
                                       ? widgets::localized("supportChat.page.signIn.message")
                                       : widgets::localizedSentence(model_.phase().message));
            stateButton_->setVisible(shown != Content::empty);
            stateButton_->setText(widgets::localized(std::string(prefix) + ".button"));
            break;
        }
    }
    // Without an account there is nobody to write as, so the composer is hidden whatever the
    // conversation area shows.
    composer_->setVisible(accountID_.has_value());
    refresh_->setBusy(model_.isLoadingConversation());
    // Disabled during a load, so that clicking this button cannot ask for a second one on top of
    // it.
    refresh_->setEnabled(accountID_.has_value() && !model_.isLoadingConversation());
}

// An unchanged account returns early and causes no synchronization. While the page is hidden the
// new value is just stored, and the next show passes it to open().
void DashboardSupportPage::setAccountID(const std::optional<std::string>& accountID) {
    if (accountID == accountID_) {
        return;
    }
    // Stored before the model is told, so a refresh() triggered during that call already sees the
    // new account.
    accountID_ = accountID;
    if (isShown_) {
        model_.synchronize(accountID_);
    }
    refresh();
}

void DashboardSupportPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from its minimized state sends another show event; the flag keeps that
    // from opening the model a second time.
    if (!isShown_) {
        isShown_ = true;
        model_.open(accountID_);
        refresh();
    }
}

void DashboardSupportPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimizing the window also sends a hide event but leaves isVisible() true, so the model
    // stays open then. It is closed when the page is really hidden, and the next show opens it
    // again.
    if (isShown_ && !isVisible()) {
        isShown_ = false;
        model_.close();
    }
}

// Places the close button 24 from the right edge and the refresh button 8 to its left. On a page
// 1000 wide with buttons of 38, they start at 938 and 892.
void DashboardSupportPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    close_->move(width() - 24 - close_->width(), 18);
    refresh_->move(close_->x() - 8 - refresh_->width(), 18);
    // The refresh button can lie over the right end of the column, so both are kept in front to
    // stay visible and clickable.
    close_->raise();
    refresh_->raise();
}

// White goes first, because the glow fades to transparent and needs a base under it.
void DashboardSupportPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // A glow centred on the middle of the top edge, 470 high.
    QRadialGradient glow(QPointF(width() / 2.0, 0), 470, QPointF(width() / 2.0, 0), 20);
    glow.setColorAt(0, SupportChatPalette::backdropBlue());
    // The gradient runs from radius 20 to 470, so this middle colour is reached 245 from the
    // centre. The fill below is 470 high, just where the glow has faded out.
    glow.setColorAt(0.5, SupportChatPalette::backdropGreen());
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(0, 0, width(), 470), glow);
}

}  // namespace mirel::supportchat

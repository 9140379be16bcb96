/*
 * Draws a dimmed overlay across its parent with a card that asks the user to type a phrase before
 * the account is deleted. The model holds the state: typing, buttons, keys and presses outside the
 * card only call the model, and its changed signal leads to refresh, which rewrites the widgets
 * from it. The dialog does not hide itself when dismissed; refresh hides it once the model no
 * longer asks for confirmation or the user is signed out. Language and focus changes go through
 * refresh as well.
 */
#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Account/Views/DashboardLoginComponents.h"
#include "Mirel/Account/Views/DashboardSettingsAvatar.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::account {

namespace {

using widgets::localized;
using DeleteKind = DashboardSettingsDeletePhase::Kind;

// The space above the buttons without and with a failure row. Without one, the field and the
// buttons are 0 + 20 px apart; with one, 10 px lie above the row and 14 px below it.
constexpr int kActionsGap = 20;
constexpr int kActionsGapBelowFailure = 14;

}  // namespace

// Keeps a reference to the model, which must outlive the dialog. The widgets are built before
// anything is connected, because refresh touches nearly all of them.
DashboardDeleteAccountDialog::DashboardDeleteAccountDialog(DashboardSettingsAccountModel& model,
                                                           std::function<void()> onDeleted,
                                                           QWidget* parent)
    : QWidget(parent), model_(model), onDeleted_(std::move(onDeleted)) {
    // paintEvent fills the overlay itself, so no style sheet background is wanted here.
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    // No layout places the overlay, so it takes the parent's whole area now and follows later
    // resizes through eventFilter.
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    card_ = new QWidget(this);
    card_->setObjectName("deleteAccountCard");
    // A plain QWidget paints a style sheet background only with this attribute. The object name in
    // the selector keeps the white, rounded background off the labels inside, while the QLineEdit
    // rule is meant to reach the field below.
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setFixedWidth(500);
    card_->setStyleSheet(
        QString("#deleteAccountCard { background: white; border-radius: 16px; } "
                "QLineEdit { background: #f9f9f9; border: 1px solid %1; border-radius: 9px; "
                "padding: 0 12px; min-height: 40px; }")
            .arg(styleSheetColor(widgets::Palette::dashboardBorder())));
    title_ = new QLabel(card_);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(16, QFont::DemiBold));
    closeButton_ = new QPushButton(card_);
    closeButton_->setFlat(true);
    closeButton_->setFixedSize(32, 32);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    closeButton_->setIcon(
        widgets::Icons::icon("xmark", widgets::Palette::dashboardTextSecondary()));
    description_ = new QLabel(card_);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setFont(widgets::Typography::font(12));
    description_->setStyleSheet(
        QString("color: %1;")
            .arg(styleSheetColor(widgets::Palette::messageText(widgets::Appearance::light))));
    name_ = new QLabel(card_);
    // Names, addresses and messages are data: as plain text, a name such as "<b>A</b>" is shown as
    // typed and not read as markup.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(widgets::Typography::font(12));
    email_ = new QLabel(card_);
    email_->setTextFormat(Qt::PlainText);
    email_->setFont(widgets::Typography::font(10));
    email_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardTextSecondary())));
    auto* summary = new QWidget(card_);
    summary->setObjectName("deleteAccountSummary");
    summary->setAttribute(Qt::WA_StyledBackground);
    summary->setStyleSheet("#deleteAccountSummary { background: #f9f9f9; border-radius: 10px; }");
    summary->setFixedHeight(54);
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(12, 0, 12, 0);
    summaryRow->setSpacing(10);
    auto* avatar = new DashboardSettingsAvatar(model_, 32, summary);
    // The name and address beside it say whose account it is: the picture is no element.
    widgets::markAccessibleHidden(avatar);
    summaryRow->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* summaryColumn = new QVBoxLayout();
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(2);
    summaryColumn->addStretch();
    summaryColumn->addWidget(name_);
    summaryColumn->addWidget(email_);
    summaryColumn->addStretch();
    summaryRow->addLayout(summaryColumn, 1);
    prompt_ = new QLabel(card_);
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setFont(widgets::Typography::font(11, QFont::Medium));
    field_ = new QLineEdit(card_);
    field_->setObjectName("settings.delete-account.confirmation");
    field_->setFont(widgets::Typography::font(13));
    // The failure row: an alert sign and the model's message.
    failureRow_ = new QWidget(card_);
    auto* failureIcon = new QLabel(failureRow_);
    widgets::markAccessibleHidden(failureIcon);
    failureIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.circle", widgets::Palette::dashboardDanger())
            .pixmap(QSize(14, 14)));
    failure_ = new QLabel(failureRow_);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setFont(widgets::Typography::font(10, QFont::Medium));
    failure_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger())));
    auto* failureLine = new QHBoxLayout(failureRow_);
    failureLine->setContentsMargins(0, 0, 0, 0);
    failureLine->setSpacing(6);
    failureLine->addWidget(failureIcon, 0, Qt::AlignVCenter);
    failureLine->addWidget(failure_, 1, Qt::AlignVCenter);
    cancelButton_ = new QPushButton(card_);
    cancelButton_->setMinimumSize(64, 34);
    cancelButton_->setFont(widgets::Typography::font(12, QFont::Medium));
    cancelButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: #f9f9f9; border-radius: 8px; "
                "padding: 0 12px; }")
            .arg(styleSheetColor(widgets::Palette::dashboardTextPrimary())));
    deleteButton_ = new QPushButton(card_);
    deleteButton_->setMinimumSize(84, 34);
    deleteButton_->setFont(widgets::Typography::font(12, QFont::Medium));
    deleteButton_->setObjectName("settings.delete-account.submit");
    // While deleting, a small white spinner leads the button's title.
    auto* spinner = new DashboardLoginSpinner(deleteButton_);
    // The spinner is a child of the button but in no layout; refresh places it and widens the
    // button's left padding to make room.
    spinner->setColor(Qt::white);
    spinner->hide();
    deleteSpinner_ = spinner;
    widgets::applyDashboardPlainButtonStyle(*cancelButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    widgets::applyDashboardPlainButtonStyle(*deleteButton_, 8,
                                            widgets::DashboardButtonHoverTone::inverted);

    // Return belongs to Delete wherever the focus is, also inside a dialog window.
    for (QPushButton* button : {closeButton_, cancelButton_, deleteButton_}) {
        button->setAutoDefault(false);
    }
    auto* header = new QHBoxLayout();
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(closeButton_);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(cancelButton_);
    actions->addWidget(deleteButton_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);
    column->addLayout(header);
    column->addSpacing(8);
    column->addWidget(description_);
    column->addSpacing(16);
    column->addWidget(summary);
    column->addSpacing(18);
    column->addWidget(prompt_);
    column->addSpacing(8);
    column->addWidget(field_);
    // The card's layout owns both spacers. The pointers are kept so that refresh can resize them
    // when the failure row comes or goes.
    failureGap_ = new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(failureGap_);
    column->addWidget(failureRow_);
    actionsGap_ = new QSpacerItem(0, kActionsGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(actionsGap_);
    column->addLayout(actions);
    auto* center = new QVBoxLayout(this);
    center->addStretch();
    center->addWidget(card_, 0, Qt::AlignHCenter);
    center->addStretch();

    connect(&model_, &DashboardSettingsAccountModel::changed, this,
            &DashboardDeleteAccountDialog::refresh);
    // textEdited reports only the user's typing, so the setText in refresh does not write the
    // phrase back to the model.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setDeleteConfirmationPhrase(text.toStdString());
    });
    // Return in the field reaches keyPressEvent (the field passes it on), which deletes.
    connect(deleteButton_, &QPushButton::clicked, this,
            &DashboardDeleteAccountDialog::deleteAccount);
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { model_.dismissDeleteConfirmation(); });
    connect(closeButton_, &QPushButton::clicked, this,
            [this] { model_.dismissDeleteConfirmation(); });
    // Ends with refresh because the delete button's title and the failure message also depend on
    // the language but are chosen there by phase. The summary is captured since it is a local with
    // no field.
    widgets::Localization::shared().track(this, [this, summary] {
        title_->setText(localized("account.delete.title"));
        closeButton_->setAccessibleName(localized("account.delete.close"));
        card_->setAccessibleName(localized("account.delete.title"));
        // The dialog and the groups in its card are named for a reader.
        setAccessibleName(localized("account.delete.title"));
        summary->setAccessibleName(localized("account.delete.summaryAccessibilityLabel"));
        failureRow_->setAccessibleName(localized("account.delete.failureAccessibilityLabel"));
        field_->setAccessibleName(localized("account.delete.prompt"));
        deleteButton_->setAccessibleName(localized("account.delete.delete"));
        description_->setText(localized("account.delete.description"));
        prompt_->setText(localized("account.delete.prompt"));
        cancelButton_->setText(localized("account.settings.cancel"));
        refresh();
    });
    // Installed before setFocus, so that the focus the field gains is seen too and draws the
    // focused border.
    field_->installEventFilter(this);  // its focus changes the border colour
    field_->setFocus();
}

// Repeats the condition that enables the delete button, because Return arrives here without
// passing through the button.
void DashboardDeleteAccountDialog::deleteAccount() {
    if (model_.isAuthenticated() && model_.canDelete()) {
        model_.deleteAccount(onDeleted_);
    }
}

// Brings every changing part of the card in line with the model. It can run at any time and
// repeatedly, so it must set both sides of each choice, such as hiding the failure row as well as
// showing it.
void DashboardDeleteAccountDialog::refresh() {
    const DashboardSettingsDeletePhase& phase = model_.deletePhase();
    const bool deleting = phase.kind == DeleteKind::deleting;
    name_->setText(QString::fromStdString(model_.visibleDisplayName()));
    email_->setText(QString::fromStdString(model_.email()));
    email_->setVisible(!model_.email().empty());
    field_->setPlaceholderText(QString::fromStdString(model_.expectedDeletePhrase()));
    // Setting the text moves the cursor to the end, so it is done only when the model's phrase
    // differs, for instance after a reset. While the user types in the middle of the phrase the
    // two are equal and the cursor stays.
    if (field_->text().toStdString() != model_.deleteConfirmationPhrase()) {
        field_->setText(QString::fromStdString(model_.deleteConfirmationPhrase()));
    }
    // Disabling a focused field takes its focus away, and that FocusOut calls refresh again from
    // here. The nested run finds the field already disabled, so it goes no deeper.
    field_->setEnabled(!deleting);
    // Red for a wrong word (or a matching one while deleting), primary at 42 % while focused.
    const bool invalid = !model_.deleteConfirmationPhrase().empty() && !model_.canDelete();
    QColor border = widgets::Palette::dashboardBorder();
    if (invalid) {
        border = widgets::Palette::dashboardDanger();
    } else if (field_->hasFocus()) {
        border = widgets::Palette::dashboardTextPrimary();
        border.setAlphaF(0.42);
    }
    // Written as rgba because styleSheetColor would drop the 42 % alpha; an opaque border gives an
    // alpha of 1. Only the two colours are set here: border width, radius and padding still come
    // from the card's sheet.
    field_->setStyleSheet(QString("QLineEdit { border-color: rgba(%1, %2, %3, %4); color: %5; }")
                              .arg(border.red())
                              .arg(border.green())
                              .arg(border.blue())
                              .arg(border.alphaF())
                              .arg(styleSheetColor(widgets::Palette::dashboardTextPrimary())));
    const bool failed = phase.kind == DeleteKind::failed;
    // Changing a spacer's size does not make the layout measure again, so the layout is
    // invalidated below, before the card's height is asked for.
    failureGap_->changeSize(0, failed ? 10 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    actionsGap_->changeSize(0, failed ? kActionsGapBelowFailure : kActionsGap, QSizePolicy::Minimum,
                            QSizePolicy::Fixed);
    // Hidden widgets take no room in the layout, so the row's visibility must be settled before
    // the height is computed.
    failureRow_->setVisible(failed);
    failure_->setText(widgets::localizedSentence(phase.message));
    if (QLayout* layout = card_->layout()) {
        layout->invalidate();
    }
    // The centring layout asks the card for its plain size hint, which leaves out the wrapped
    // description's second line: hold the card at its height for its fixed width.
    card_->setFixedHeight(card_->heightForWidth(card_->width()));
    closeButton_->setEnabled(!deleting);
    cancelButton_->setEnabled(!deleting);
    deleteButton_->setText(
        localized(deleting ? "account.delete.deleting" : "account.delete.delete"));
    const bool enabled = model_.isAuthenticated() && model_.canDelete();
    deleteButton_->setEnabled(enabled);
    // Keeps the red and white look while deleting, even though the button may then be disabled;
    // the grey look is left for a phrase that does not match yet.
    const bool live = enabled || deleting;
    deleteSpinner_->setVisible(deleting);
    // Starts the spinner at the usual 14 px padding and centres it vertically. The title then
    // begins 6 px after it: a spinner 16 px wide would give 14 + 16 + 6 = 36 px of left padding,
    // against 14 px without it.
    deleteSpinner_->move(14, (deleteButton_->height() - deleteSpinner_->height()) / 2);
    deleteButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: %2; border-radius: 8px; "
                "padding: 0 14px 0 %3px; }")
            .arg(live ? QString("white")
                      : styleSheetColor(widgets::Palette::dashboardTextSecondary()),
                 live ? styleSheetColor(widgets::Palette::dashboardDanger())
                      : styleSheetColor(widgets::Palette::dashboardCardFooter()),
                 QString::number(deleting ? 14 + deleteSpinner_->width() + 6 : 14)));
    // Comes last, so the card is already up to date when it appears. Being signed out hides the
    // dialog even if the model still asks for confirmation.
    setVisible(model_.isAuthenticated() && model_.showsDeleteConfirmation());
}

// A parent paints before its children, so the shadow lies under the card. The radius of 16 has to
// match the card's border-radius, or the shadow shows at the corners.
void DashboardDeleteAccountDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 71));  // black at 28 %
    // The card's shadow: black at 18 %, blurred 30, 12 down.
    widgets::paintRoundedRectShadow(painter, QRectF(card_->geometry()), 16, QColor(0, 0, 0, 46), 30,
                                    QPointF(0, 12));
}

// Presses that the card and its labels do not handle travel up to here, so the position decides:
// only one outside the card dismisses. The event stays accepted and does not go on to the widgets
// behind the overlay.
void DashboardDeleteAccountDialog::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->pos())) {
        model_.dismissDeleteConfirmation();
    }
}

// Receives the keys its focused child leaves unhandled. Other keys go to the base class, so they
// can travel further up.
void DashboardDeleteAccountDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        model_.dismissDeleteConfirmation();
        return;
    }
    // Return is the dialog's default action wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        deleteAccount();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only watches and hands each event on, so the parent and the field still handle theirs. The
// parent already has its new size when the resize event arrives, so its rect can be used directly.
bool DashboardDeleteAccountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    if (watched == field_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::account

/*
 * Builds the account part of the settings page: a sign-in card for a guest, or an account card
 * whose profile row unfolds an editor for the name, the picture and the sign-in methods. Clicks
 * and typing go to the shared model, and its changed signal runs refresh(), which rewrites the
 * widgets from the model's current state. refresh() ends in refreshPresentations(), which opens or
 * closes the sheets and message boxes to match that same state. The view itself keeps whether the
 * editor is open, how far it is revealed, the current WeChat challenge and the last alert shown.
 * refresh() uses the widgets without checking them, so all of them must exist before it first
 * runs.
 */
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Account/Views/DashboardEmailBindingSheet.h"
#include "Mirel/Account/Views/DashboardLoginComponents.h"
#include "Mirel/Account/Views/DashboardSettingsAvatar.h"
#include "Mirel/Account/Views/DashboardWechatBindingSheet.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::account {

namespace {

using widgets::localized;
using Phase = DashboardSettingsConnectionPhase::Kind;
using ProfileKind = DashboardSettingsProfilePhase::Kind;

// Plain text format makes names and messages that contain markup appear literally instead of being
// rendered as rich text. The font is set here, so callers can measure the label as soon as it is
// returned.
QLabel* label(QWidget* parent, int size, QFont::Weight weight, const QColor& color) {
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::PlainText);
    text->setFont(widgets::Typography::font(size, weight));
    text->setStyleSheet(QString("color: %1;").arg(styleSheetColor(color)));
    return text;
}

// Gives the compact shape shared by the two sign-in-method buttons. Their text, colours and
// enabled state come later, from styleAction in refresh().
QPushButton* smallButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(widgets::Typography::font(10, QFont::Medium));
    button->setFixedHeight(28);
    widgets::applyDashboardPlainButtonStyle(*button, 7,
                                            widgets::DashboardButtonHoverTone::standard);
    return button;
}

}  // namespace

// Lays out the widgets once and leaves texts and visibility to refresh(). The model and
// localization callbacks are registered last, because refresh() touches widgets from every part of
// this constructor. The model is held by reference and must outlive the section.
DashboardSettingsAccountSection::DashboardSettingsAccountSection(
    DashboardSettingsAccountModel& model, std::function<void()> openLogin, QWidget* parent)
    : QWidget(parent), model_(model), openLogin_(std::move(openLogin)) {
    const QColor primary = widgets::Palette::dashboardTextPrimary();
    const QColor secondary = widgets::Palette::dashboardTextSecondary();
    const QColor field = widgets::Palette::dashboardCardFooter();
    // Set on the section so that it cascades to the children. The # selectors match object names,
    // so renaming #accountCard, #loginCard or #methodRow below means changing this sheet too.
    setStyleSheet(
        QString("#accountCard, #loginCard { background: %1; border-radius: 12px; "
                "border: none; text-align: left; } "
                "#methodRow { background: white; border-radius: 9px; } "
                "QLineEdit { background: white; border: 1px solid %2; "
                "border-radius: 8px; padding: 6px 8px; }")
            .arg(styleSheetColor(field), styleSheetColor(widgets::Palette::dashboardBorder())));

    // Guest card.
    loginCard_ = new QPushButton(this);
    loginCard_->setObjectName("loginCard");
    widgets::applyDashboardPlainButtonStyle(*loginCard_, 12,
                                            widgets::DashboardButtonHoverTone::standard);
    // addIdentityRow() fills loginTitle_ and loginDetail_ through its reference parameters. This
    // chevron never changes, so its picture is set once here, while the profile row's chevron is
    // redrawn in refresh().
    QLabel* loginChevron = addIdentityRow(loginCard_, 14, loginTitle_, loginDetail_);
    loginChevron->setPixmap(
        widgets::Icons::icon("chevron.right", widgets::Palette::dashboardTextTertiary())
            .pixmap(13, 13));

    // Account card.
    accountCard_ = new QWidget(this);
    accountCard_->setObjectName("accountCard");
    // Lets the style sheet paint the rounded #accountCard background on a plain QWidget.
    accountCard_->setAttribute(Qt::WA_StyledBackground);
    auto* cardColumn = new QVBoxLayout(accountCard_);
    // No margins, so that the profile button's hover area and the divider can reach the card's
    // edges. The header and the editor bring their own insets.
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    profileButton_ = new QPushButton(accountCard_);
    profileButton_->setFlat(true);
    // Takes all the width that the fixed 36-pixel copy button and the spacing leave, so nearly the
    // whole header is clickable.
    profileButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    widgets::applyDashboardPlainButtonStyle(*profileButton_, 12,
                                            widgets::DashboardButtonHoverTone::standard);
    chevron_ = addIdentityRow(profileButton_, 4, nameLabel_, emailLabel_);
    copyButton_ = new QPushButton(accountCard_);
    copyButton_->setFlat(true);
    copyButton_->setFixedSize(36, 36);
    widgets::applyDashboardPlainButtonStyle(*copyButton_, 9,
                                            widgets::DashboardButtonHoverTone::standard);
    copyButton_->setObjectName("settings.account.copy-user-id");
    copyButton_->setIcon(widgets::Icons::icon("square.on.square", secondary));
    header->addWidget(profileButton_);
    header->addWidget(copyButton_);
    header->addSpacing(10);
    cardColumn->addLayout(header);

    // The divider over the unfolded editor, inset 16 like the settings lists' dividers.
    divider_ = new QWidget(accountCard_);
    divider_->setObjectName(QStringLiteral("settings.account.editorDivider"));
    divider_->setFixedHeight(1);
    // A line drawn over the editor: no element.
    widgets::markAccessibleHidden(divider_);
    {
        // divider_ spans the card, and its layout margins inset the visible line: on a card 400
        // wide the line is 400 - 16 - 16 = 368. Showing or hiding divider_ takes the line with it.
        auto* dividerRow = new QHBoxLayout(divider_);
        dividerRow->setContentsMargins(16, 0, 16, 0);
        auto* line = new QWidget(divider_);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, widgets::Palette::dashboardBorder());
        line->setPalette(linePalette);
        dividerRow->addWidget(line);
    }
    cardColumn->addWidget(divider_);

    // Profile editor.
    editor_ = new QWidget(accountCard_);
    auto* editorColumn = new QVBoxLayout(editor_);
    // The editor's height is capped while it unfolds; its content is clipped, not squeezed.
    editorColumn->setSizeConstraint(QLayout::SetNoConstraint);
    editorColumn->setContentsMargins(16, 16, 16, 16);
    editorColumn->setSpacing(12);
    auto* pictureRow = new QHBoxLayout();
    pictureRow->setSpacing(12);
    // Stored twice on purpose: avatars_ gets it repainted with the others, and editorAvatar_ lets
    // refresh() give it an accessible name, which the two decorative avatars in the identity rows
    // do not get.
    auto* editorAvatar = new DashboardSettingsAvatar(model_, 42, editor_);
    avatars_.push_back(editorAvatar);
    editorAvatar_ = editorAvatar;
    auto* pictureText = new QVBoxLayout();
    pictureText->setSpacing(2);
    pictureTitle_ = label(editor_, 12, QFont::Medium, primary);
    pictureHint_ = label(editor_, 10, QFont::Normal, secondary);
    pictureText->addWidget(pictureTitle_);
    pictureText->addWidget(pictureHint_);
    changeButton_ = new QPushButton(editor_);
    changeButton_->setCursor(Qt::PointingHandCursor);
    changeButton_->setFixedHeight(32);
    widgets::applyDashboardPlainButtonStyle(*changeButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    changeButton_->setFont(widgets::Typography::font(11));
    changeButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: white; border: none; "
                "border-radius: 8px; padding: 0 11px; }")
            .arg(styleSheetColor(primary)));
    pictureRow->addWidget(editorAvatar);
    pictureRow->addLayout(pictureText);
    pictureRow->addStretch();
    pictureRow->addWidget(changeButton_);
    editorColumn->addLayout(pictureRow);
    nameField_ = new QLineEdit(editor_);
    nameField_->setFont(widgets::Typography::font(12));
    // A typed name that closing settings would discard keeps Escape in the field.
    widgets::keepEscapeWhileModified(*nameField_);
    editorColumn->addWidget(nameField_);
    // One line serves both name validation and a failed save; refresh() decides which of them is
    // shown.
    errorLine_ = label(editor_, 10, QFont::Normal, widgets::Palette::dashboardDanger());
    errorLine_->setWordWrap(true);
    editorColumn->addWidget(errorLine_);
    methodsTitle_ = label(editor_, 11, QFont::DemiBold, secondary);
    editorColumn->addWidget(methodsTitle_);
    // Builds one sign-in-method row and hands its title, badge and button back through the
    // references, which are bound to members. Each call also appends the row to methodRows_, so
    // the order of the calls is the order of the indices.
    const auto methodRow = [&](const char* symbol, QLabel*& title, QLabel*& badge,
                               QPushButton*& action) {
        auto* row = new QWidget(editor_);
        row->setObjectName("methodRow");
        row->setAttribute(Qt::WA_StyledBackground);
        row->setFixedHeight(48);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(10);
        auto* icon = new QLabel(row);
        widgets::markAccessibleHidden(icon);
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(widgets::Icons::icon(symbol, secondary).pixmap(15, 15));
        layout->addWidget(icon);
        title = label(row, 11, QFont::Medium, primary);
        badge = label(row, 9, QFont::Medium, widgets::Palette::dashboardBlue());
        // A height of 22 with a radius of 11, half of it, gives the badge fully round ends. Change
        // both together.
        badge->setFixedHeight(22);
        badge->setStyleSheet(QString("color: %1; background: %2; border-radius: 11px; "
                                     "padding: 0 7px;")
                                 .arg(styleSheetColor(widgets::Palette::dashboardBlue()),
                                      styleSheetColor(widgets::Palette::softBlue())));
        action = smallButton(row);
        layout->addWidget(title);
        layout->addStretch();
        layout->addWidget(badge);
        layout->addWidget(action);
        editorColumn->addWidget(row);
        methodRows_.push_back(row);
    };
    // E-mail must come first: refresh() names methodRows_[0] as the e-mail row and methodRows_[1]
    // as the WeChat row.
    methodRow("envelope", emailRowTitle_, emailBadge_, emailAction_);
    methodRow("qrcode", wechatRowTitle_, wechatBadge_, wechatAction_);
    // The status of a sign-in-method operation: a spinner or a warning sign beside at most two
    // lines of text.
    statusRow_ = new QWidget(editor_);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    statusIcon_ = new QLabel(statusRow_);
    widgets::markAccessibleHidden(statusIcon_);
    statusIcon_->setPixmap(
        widgets::Icons::icon("exclamationmark.circle", widgets::Palette::dashboardDanger())
            .pixmap(12, 12));
    auto* spinner = new DashboardLoginSpinner(statusRow_);
    spinner->setColor(secondary);
    // The local pointer keeps the spinner's own type for setColor(); the member is used just to
    // show and hide it.
    statusSpinner_ = spinner;
    widgets::markAccessibleHidden(spinner);
    statusLine_ = label(statusRow_, 10, QFont::Normal, secondary);
    statusLine_->setWordWrap(true);
    // Caps the wrapped text at two lines. label() has already applied the font, so the metrics are
    // those of the text as drawn: a line spacing of 13 gives a maximum of 26.
    statusLine_->setMaximumHeight(2 * statusLine_->fontMetrics().lineSpacing());
    statusLayout->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    statusLayout->addWidget(statusSpinner_, 0, Qt::AlignVCenter);
    statusLayout->addWidget(statusLine_, 1);
    editorColumn->addWidget(statusRow_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    cancelButton_ = new QPushButton(editor_);
    cancelButton_->setFlat(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    cancelButton_->setFixedHeight(34);
    widgets::applyDashboardPlainButtonStyle(*cancelButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    cancelButton_->setFont(widgets::Typography::font(11));
    cancelButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: transparent; border: none; "
                "padding: 0 11px; }")
            .arg(styleSheetColor(secondary)));
    // Its style sheet is set in refresh(), because the colours depend on whether the draft can be
    // saved.
    saveButton_ = new QPushButton(editor_);
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setFixedHeight(34);
    widgets::applyDashboardPlainButtonStyle(*saveButton_, 8,
                                            widgets::DashboardButtonHoverTone::inverted);
    saveButton_->setFont(widgets::Typography::font(11, QFont::DemiBold));
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    editorColumn->addLayout(buttons);
    cardColumn->addWidget(editor_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(loginCard_);
    column->addWidget(accountCard_);

    // The callback may be empty, in which case a click on the card does nothing.
    connect(loginCard_, &QPushButton::clicked, this, [this] {
        if (openLogin_) {
            openLogin_();
        }
    });
    // Folding through the profile row leaves the draft in the model, so a typed name is still
    // there when the editor is unfolded again. Cancel is the path that discards it.
    connect(profileButton_, &QPushButton::clicked, this, [this] { setEditing(!isEditing_); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { model_.copyAccountID(); });
    connect(changeButton_, &QPushButton::clicked, this,
            &DashboardSettingsAccountSection::chooseAvatar);
    // textEdited fires for the user's edits and not for setText(), so the name that refresh()
    // writes into the field does not come back here as a new draft.
    connect(nameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setDraftDisplayName(text.toStdString()); });
    connect(emailAction_, &QPushButton::clicked, this,
            &DashboardSettingsAccountSection::emailActionClicked);
    connect(wechatAction_, &QPushButton::clicked, this,
            &DashboardSettingsAccountSection::wechatActionClicked);
    // The draft is dropped before folding, so the refresh inside setEditing() already reads the
    // model as it is after the cancellation.
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        model_.cancelProfileChanges();
        setEditing(false);
    });
    // Saving does not fold the editor. Progress, failure and success reach the view through the
    // model's profile phase.
    connect(saveButton_, &QPushButton::clicked, this, [this] { model_.saveProfile(); });
    // The signal says nothing about what changed, so refresh() recomputes everything and must be
    // cheap and repeatable. It also looks every text up again, which lets the same method serve as
    // the localization callback below.
    connect(&model_, &DashboardSettingsAccountModel::changed, this,
            &DashboardSettingsAccountSection::refresh);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

// The sheets and boxes are children of this widget, so the QWidget base destructor deletes them
// after this body has run and the members are gone. Their destroyed handlers would then still fire
// and write to those members, so the connections are cut here first.
DashboardSettingsAccountSection::~DashboardSettingsAccountSection() {
    // The presentations die with the section: their ends must not reach it or the model.
    for (QObject* presentation :
         std::initializer_list<QObject*>{emailSheet_, wechatSheet_, removalBox_, alertBox_}) {
        // Naming this as the receiver cuts just the section's handlers and leaves the dialog's
        // other connections alone. A presentation that is not open is null and has nothing to cut.
        if (presentation != nullptr) {
            disconnect(presentation, nullptr, this, nullptr);
        }
    }
}

// The one place that changes isEditing_. The flag is set first because both calls below read it.
// On a fold from rest, refresh() hides the editor at once and animateEditor() shows it again
// before anything is painted.
void DashboardSettingsAccountSection::setEditing(bool editing) {
    if (isEditing_ == editing) {
        return;
    }
    isEditing_ = editing;
    refresh();
    animateEditor(editing);
}

// Moves the editor from its present reveal towards 1 (open) or 0 (folded). isEditing_ must already
// hold the target state, because the finished handler reads it.
void DashboardSettingsAccountSection::animateEditor(bool unfolding) {
    // The editor fades in while it grows down from the profile row (and the reverse on fold),
    // ease-out over 0.16 s; at once under reduced motion.
    if (editorReveal_ == nullptr) {
        // Effect and animation are created on the first toggle and then reused. The editor takes
        // ownership of the effect, and the section is the animation's parent.
        editorOpacity_ = new QGraphicsOpacityEffect(editor_);
        editorOpacity_->setOpacity(1);
        editor_->setGraphicsEffect(editorOpacity_);
        editorReveal_ = new QVariantAnimation(this);
        editorReveal_->setDuration(widgets::Motion::kInteractionMilliseconds);
        editorReveal_->setEasingCurve(widgets::Motion::easeOut());
        connect(editorReveal_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setEditorReveal(value.toReal()); });
        // Settles on the exact end value. The animation no longer counts as running here, so
        // refresh() sees no fold in progress and hides a folded editor.
        connect(editorReveal_, &QVariantAnimation::finished, this, [this] {
            setEditorReveal(isEditing_ ? 1.0 : 0.0);
            refresh();
        });
    }
    // stop() does not emit finished, so a toggle in the middle of an animation cannot trigger the
    // end handling of the run it interrupts.
    editorReveal_->stop();
    // With reduced motion, or with the account card hidden because nobody is signed in, the end
    // state is applied directly. The second refresh is needed because the one in setEditing() may
    // have run while an earlier animation was still active and kept the editor visible.
    if (widgets::Motion::isReduced() || !model_.isAuthenticated()) {
        setEditorReveal(unfolding ? 1.0 : 0.0);
        refresh();
        return;
    }
    // Folding keeps the editor shown until it has gone.
    editor_->setVisible(true);
    divider_->setVisible(true);
    // Starts from the current reveal, not from 0 or 1, so a reversal does not jump: unfolding
    // again after a fold has reached 0.4 runs from 0.4 to 1.0.
    editorReveal_->setStartValue(editorRevealed_);
    editorReveal_->setEndValue(unfolding ? 1.0 : 0.0);
    editorReveal_->start();
}

// Applies one reveal value to both opacity and height, and remembers it as the starting point for
// the next animation.
void DashboardSettingsAccountSection::setEditorReveal(qreal revealed) {
    editorRevealed_ = revealed;
    if (editorOpacity_ != nullptr) {
        editorOpacity_->setOpacity(revealed);
    }
    // Fully open means no cap at all, so the editor can still grow when an error or status line
    // appears. Below that the cap follows the size hint: a hint of 320 at 0.25 gives 80.
    if (revealed >= 1.0) {
        editor_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        editor_->setMaximumHeight(qRound(editor_->sizeHint().height() * revealed));
    }
}

// Needs a changed draft, no save that is running or just done, and no sign-in-method operation
// under way. refresh() takes both the enabled state and the colours of the save button from this.
bool DashboardSettingsAccountSection::canSave() const {
    const ProfileKind profile = model_.profilePhase().kind;
    return model_.profileIsDirty() && profile != ProfileKind::saving &&
           profile != ProfileKind::saved && !model_.connectionPhase().isBusy();
}

// An empty title makes styleAction hide the button. With no e-mail bound it offers binding, with
// e-mail and WeChat both bound it offers unbinding, and with e-mail alone it is empty, so the last
// sign-in method cannot be removed here.
QString DashboardSettingsAccountSection::emailActionTitle() const {
    if (!model_.boundEmail()) {
        return localized("account.settings.bind");
    }
    return model_.isWechatBound() ? localized("account.settings.unbind") : QString();
}

// Follows the same cases as emailActionTitle(), plus the busy check; a change to one of them
// belongs in both.
bool DashboardSettingsAccountSection::emailActionEnabled() const {
    if (model_.connectionPhase().isBusy()) {
        return false;
    }
    return !model_.boundEmail() || model_.isWechatBound();
}

// The running binding is tested first, because WeChat does not count as bound yet and the title
// would otherwise still offer to bind. The remaining cases mirror emailActionTitle() with the two
// methods swapped.
QString DashboardSettingsAccountSection::wechatActionTitle() const {
    if (model_.connectionPhase().kind == Phase::bindingWechat) {
        return localized("account.settings.binding");
    }
    if (!model_.isWechatBound()) {
        return localized("account.settings.bind");
    }
    return model_.boundEmail() ? localized("account.settings.unbind") : QString();
}

// Unbinding WeChat requires a bound e-mail, so that one way to sign in remains.
bool DashboardSettingsAccountSection::wechatActionEnabled() const {
    if (model_.connectionPhase().isBusy()) {
        return false;
    }
    return !model_.isWechatBound() || model_.boundEmail().has_value();
}

// With an e-mail bound, the click just records a removal request in the model.
// refreshPresentations() turns that request into a confirmation box, and nothing is unbound until
// the box is answered.
void DashboardSettingsAccountSection::emailActionClicked() {
    if (model_.boundEmail()) {
        if (model_.isAuthenticated() && !model_.connectionPhase().isBusy()) {
            model_.setPendingConnectionRemoval(DashboardSettingsConnectionKind::email);
        }
        return;
    }
    model_.presentEmailBinding();
}

// A bound account asks for removal as in emailActionClicked(). Otherwise the model starts the
// binding and calls back with the challenge to show; the callback presents it first and then
// answers true.
void DashboardSettingsAccountSection::wechatActionClicked() {
    if (model_.isWechatBound()) {
        if (model_.isAuthenticated() && !model_.connectionPhase().isBusy()) {
            model_.setPendingConnectionRemoval(DashboardSettingsConnectionKind::wechat);
        }
        return;
    }
    model_.bindWechat(
        [this](const DashboardWechatLoginChallenge& challenge, std::function<void(bool)> answer) {
            presentWechatBinding(challenge);
            answer(true);
        });
}

// Stores the challenge and lets refreshPresentations() open the sheet. The model must already be
// in the bindingWechat phase at this point, because that method drops the challenge in any other
// phase and no sheet would appear.
void DashboardSettingsAccountSection::presentWechatBinding(
    const DashboardWechatLoginChallenge& challenge) {
    wechatBinding_ = challenge;
    refreshPresentations();
}

// Opens the picker without blocking and limits it to one existing PNG or JPEG file. Cancelling
// emits no fileSelected, so the model is called just for a real choice; the dialog deletes itself
// on closing.
void DashboardSettingsAccountSection::chooseAvatar() {
    auto* dialog = new QFileDialog(this, localized("account.settings.chooseAvatar"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({"image/png", "image/jpeg"});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty()) {
            model_.importAvatar(file.toStdString());
        }
    });
    dialog->open();
}

// Fills a button with an avatar, two lines of text and a chevron. The labels are returned through
// title and detail, and the chevron as the result, for the caller to give it a picture. The button
// has no text of its own, which is why refresh() sets its accessible name.
QLabel* DashboardSettingsAccountSection::addIdentityRow(QPushButton* button, int rightMargin,
                                                        QLabel*& title, QLabel*& detail) {
    // A push button's size hint comes from its own text and icon and not from a layout placed
    // inside it, so the height has to be fixed to make room for the row.
    button->setFixedHeight(80);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, rightMargin, 0);
    row->setSpacing(14);
    auto* avatar = new DashboardSettingsAvatar(model_, 48, button);
    // The button's texts say whose account it is: the picture and the chevron are no elements.
    widgets::markAccessibleHidden(avatar);
    avatars_.push_back(avatar);
    auto* text = new QVBoxLayout();
    text->setSpacing(3);
    title = label(button, 15, QFont::Normal, widgets::Palette::dashboardTextPrimary());
    detail = label(button, 12, QFont::Normal, widgets::Palette::dashboardTextSecondary());
    text->addStretch();
    text->addWidget(title);
    text->addWidget(detail);
    text->addStretch();
    auto* chevron = new QLabel(button);
    widgets::markAccessibleHidden(chevron);
    chevron->setTextFormat(Qt::PlainText);
    row->addWidget(avatar);
    row->addLayout(text);
    row->addStretch();
    row->addWidget(chevron);
    return chevron;
}

// Brings every widget in line with the model, isEditing_ and the current language. It runs on each
// model change and during the user's typing, so it must not disturb the cursor or depend on what
// the previous run did.
void DashboardSettingsAccountSection::refresh() {
    const bool signedIn = model_.isAuthenticated();
    loginCard_->setVisible(!signedIn);
    accountCard_->setVisible(signedIn);
    loginTitle_->setText(localized("account.settings.signIn"));
    loginDetail_->setText(localized("account.settings.signInDetail"));
    nameLabel_->setText(QString::fromStdString(model_.visibleDisplayName()));
    emailLabel_->setText(QString::fromStdString(model_.email()));
    chevron_->setPixmap(widgets::Icons::icon(isEditing_ ? "chevron.down" : "chevron.right",
                                             widgets::Palette::dashboardTextTertiary())
                            .pixmap(13, 13));
    profileButton_->setAccessibleName(localized(isEditing_ ? "account.settings.collapseProfile"
                                                           : "account.settings.expandProfile"));
    copyButton_->setToolTip(localized("account.settings.copyUserID"));
    copyButton_->setAccessibleName(localized("account.settings.copyUserID"));
    loginCard_->setAccessibleName(localized("account.settings.signIn"));
    accountCard_->setAccessibleName(localized("settings.account.title"));
    // The section and the editor's groups are named for a reader.
    setAccessibleName(localized("settings.account.title"));
    editor_->setAccessibleName(localized("account.settings.profileEditorAccessibilityLabel"));
    editorAvatar_->setAccessibleName(localized("account.settings.profilePicture"));
    nameField_->setAccessibleName(localized("account.settings.displayName"));
    methodRows_[0]->setAccessibleName(localized("account.settings.email"));
    methodRows_[1]->setAccessibleName(localized("account.settings.wechat"));
    statusRow_->setAccessibleName(localized("account.settings.statusAccessibilityLabel"));
    copyButton_->setEnabled(!model_.isCopyingAccountID());
    // While it folds, the editor stays until its animation has run.
    const bool folding = editorReveal_ != nullptr &&
                         editorReveal_->state() == QAbstractAnimation::Running && !isEditing_;
    // Signing out hides the editor whatever its state; otherwise it shows while open or while a
    // fold is still running.
    editor_->setVisible(signedIn && (isEditing_ || folding));
    // isVisibleTo() asks whether the editor would show if the card did. isVisible() would be false
    // whenever the settings page itself is hidden, and the divider would then be lost.
    divider_->setVisible(editor_->isVisibleTo(accountCard_));

    pictureTitle_->setText(localized("account.settings.profilePicture"));
    pictureHint_->setText(localized("account.settings.pictureFormats"));
    changeButton_->setText(localized("account.settings.change"));
    nameField_->setPlaceholderText(localized("account.settings.displayName"));
    // setText() moves the cursor to the end and clears the undo history, so it runs only when the
    // texts differ. While the user types in the middle of a name, the draft already equals the
    // field and the cursor stays put.
    if (nameField_->text().toStdString() != model_.draftDisplayName()) {
        nameField_->setText(QString::fromStdString(model_.draftDisplayName()));
    }
    // The field holds a draft while the typed name differs from the saved one: Escape is then
    // the field's, and settings do not close on it.
    nameField_->setModified(model_.profileIsDirty());
    const DashboardSettingsProfilePhase& profile = model_.profilePhase();
    nameField_->setEnabled(profile.kind != ProfileKind::saving);
    const std::optional<std::string> validation = model_.displayNameValidationMessage();
    // Overrides just the border colour; width, radius and padding still come from the section's
    // QLineEdit rule. The empty sheet brings the normal border back.
    nameField_->setStyleSheet(
        validation
            ? QString("border-color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger()))
            : QString());
    // A validation message wins over a failed save: if the name is edited into an invalid one
    // after a failure, the line shows what is wrong with the name now.
    QString error;
    if (validation) {
        error = QString::fromStdString(*validation);
    } else if (profile.kind == ProfileKind::failed) {
        error = widgets::localizedSentence(profile.message);
    }
    errorLine_->setText(error);
    // A hidden label takes no room in the layout, so the editor has no gap when there is no error.
    errorLine_->setVisible(!error.isEmpty());

    methodsTitle_->setText(localized("account.settings.signInMethods"));
    emailRowTitle_->setText(localized("account.settings.email"));
    wechatRowTitle_->setText(localized("account.settings.wechat"));
    emailBadge_->setText(localized("account.settings.bound"));
    wechatBadge_->setText(localized("account.settings.bound"));
    emailBadge_->setVisible(model_.boundEmail().has_value());
    wechatBadge_->setVisible(model_.isWechatBound());
    // Styles one method button from the values worked out above. An empty title hides it, and
    // bound switches both the text colour and the hover tone to the destructive look, since the
    // action is then unbinding.
    const auto styleAction = [](QPushButton* button, const QString& title, bool enabled,
                                bool bound) {
        button->setVisible(!title.isEmpty());
        button->setText(title);
        button->setEnabled(enabled);
        // A disabled button is the same button drawn at 45 % opacity.
        const QColor text =
            bound ? widgets::Palette::dashboardDanger() : widgets::Palette::dashboardTextPrimary();
        const QColor border = widgets::Palette::dashboardBorder();
        // Builds the colour for the disabled rule by adding a fixed alpha: a colour of 200, 50, 50
        // becomes rgba(200, 50, 50, 0.45).
        const auto faded = [](const QColor& color) {
            return QString("rgba(%1, %2, %3, 0.45)")
                .arg(color.red())
                .arg(color.green())
                .arg(color.blue());
        };
        button->setStyleSheet(
            QString("QPushButton { color: %1; background: white; border: 1px solid %2; "
                    "border-radius: 7px; padding: 0 9px; } QPushButton:disabled { color: %3; "
                    "background: rgba(255, 255, 255, 0.45); border-color: %4; }")
                .arg(styleSheetColor(text), styleSheetColor(border), faded(text), faded(border)));
        widgets::DashboardButtonHoverModifier::of(*button)->setTone(
            bound ? widgets::DashboardButtonHoverTone::destructive
                  : widgets::DashboardButtonHoverTone::standard);
    };
    styleAction(emailAction_, emailActionTitle(), emailActionEnabled(),
                model_.boundEmail().has_value());
    styleAction(wechatAction_, wechatActionTitle(), wechatActionEnabled(), model_.isWechatBound());
    const DashboardSettingsConnectionPhase& phase = model_.connectionPhase();
    // Text is written for the two phases that show a status. In any other phase the old text stays
    // in the label, but the whole row is hidden below.
    if (phase.kind == Phase::failed) {
        statusLine_->setText(widgets::localizedSentence(phase.message));
        statusLine_->setStyleSheet(
            QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger())));
    } else if (phase.kind == Phase::bindingWechat) {
        statusLine_->setText(localized("account.settings.scanInWechat"));
        statusLine_->setStyleSheet(
            QString("color: %1;")
                .arg(styleSheetColor(widgets::Palette::messageText(widgets::Appearance::light))));
    }
    statusIcon_->setVisible(phase.kind == Phase::failed);
    statusSpinner_->setVisible(phase.kind == Phase::bindingWechat);
    statusLine_->setVisible(phase.kind == Phase::failed || phase.kind == Phase::bindingWechat);
    // The row shows exactly when its line does. isVisible() could not be used here: it is false
    // while the row is hidden, so a hidden row would never come back.
    statusRow_->setVisible(statusLine_->isVisibleTo(statusRow_));

    cancelButton_->setText(localized("account.settings.cancel"));
    saveButton_->setText(localized(profile.kind == ProfileKind::saving ? "account.settings.saving"
                                                                       : "account.settings.save"));
    // Worked out once so that the enabled state and both colours below agree.
    const bool save = canSave();
    saveButton_->setEnabled(save);
    saveButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: %2; border-radius: 8px; padding: 0 13px; }")
            .arg(save ? QString("white")
                      : styleSheetColor(widgets::Palette::dashboardTextSecondary()),
                 styleSheetColor(save ? widgets::Palette::dashboardTextPrimary()
                                      : widgets::Palette::dashboardBorder())));
    // Schedules a repaint of each avatar. They were given the model when created, so no picture
    // has to be passed on here.
    for (QWidget* avatar : avatars_) {
        avatar->update();
    }
    refreshPresentations();
}

// Compares the dialogs that are open with what the model asks for, and opens or closes the
// difference. Calling it again without a change opens nothing new, because the pointers show what
// is already on screen. This matters because the handlers below call the model, which can lead
// back here through refresh().
void DashboardSettingsAccountSection::refreshPresentations() {
    // The e-mail binding sheet follows the model.
    if (model_.showsEmailBinding() && !emailSheet_) {
        emailSheet_ = new DashboardEmailBindingSheet(model_, this);
        emailSheet_->setAttribute(Qt::WA_DeleteOnClose);
        // Until the sheet is really destroyed the pointer stays set and blocks a second one;
        // clearing it lets the next request open a new sheet. Nothing in this method closes the
        // e-mail sheet.
        connect(emailSheet_, &QObject::destroyed, this, [this] { emailSheet_ = nullptr; });
        emailSheet_->open();
    }
    // A binding that ended in any way closes the WeChat sheet.
    if (model_.connectionPhase().kind != Phase::bindingWechat) {
        wechatBinding_.reset();
    }
    if (wechatBinding_ && !wechatSheet_) {
        wechatSheet_ = new DashboardWechatBindingSheet(
            *wechatBinding_,
            [this] {
                // The challenge is dropped before the model is called, so a refresh caused by the
                // cancellation finds none and cannot open another sheet. The phase check avoids
                // cancelling when the binding has already ended.
                wechatBinding_.reset();
                if (model_.connectionPhase().kind == Phase::bindingWechat) {
                    model_.cancelConnectionWork();
                }
            },
            this);
        wechatSheet_->setAttribute(Qt::WA_DeleteOnClose);
        connect(wechatSheet_, &QObject::destroyed, this, [this] { wechatSheet_ = nullptr; });
        wechatSheet_->open();
    } else if (!wechatBinding_ && wechatSheet_) {
        // Reached when the binding has ended while the sheet is still up, whether it succeeded,
        // failed or was cancelled.
        wechatSheet_->accept();
    }
    // The removal confirmation.
    const std::optional<DashboardSettingsConnectionKind> removal =
        model_.pendingConnectionRemoval();
    if (removal && !removalBox_) {
        const bool email = *removal == DashboardSettingsConnectionKind::email;
        removalBox_ = new QMessageBox(QMessageBox::Warning,
                                      localized(email ? "account.settings.unbindTitle.email"
                                                      : "account.settings.unbindTitle.wechat"),
                                      localized(email ? "account.settings.unbindMessage.email"
                                                      : "account.settings.unbindMessage.wechat"),
                                      QMessageBox::NoButton, this);
        removalBox_->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* unbind = removalBox_->addButton(localized("account.settings.unbind"),
                                                     QMessageBox::DestructiveRole);
        QPushButton* keep =
            removalBox_->addButton(localized("account.settings.cancel"), QMessageBox::RejectRole);
        // The destructive button is never the default.
        removalBox_->setDefaultButton(keep);
        removalBox_->setEscapeButton(keep);
        // Copied into the handler, so the button removes the method that the box's text names even
        // if the model's pending value has changed since it opened.
        const DashboardSettingsConnectionKind kind = *removal;
        connect(removalBox_, &QMessageBox::buttonClicked, this,
                [this, unbind, kind](QAbstractButton* button) {
                    if (button == unbind) {
                        model_.confirmConnectionRemoval(kind);
                    } else {
                        model_.cancelConnectionRemoval();
                    }
                });
        // Covers every way the box can end, including being closed by the branch below, so no
        // request stays pending and reopens it. It also runs after a button was clicked, following
        // whatever that click did.
        connect(removalBox_, &QObject::destroyed, this, [this] {
            removalBox_ = nullptr;
            model_.cancelConnectionRemoval();
        });
        removalBox_->open();
    } else if (!removal && removalBox_) {
        // The request was withdrawn in the model while the box was open, so the question no longer
        // applies.
        removalBox_->close();
    }
    // The connection alert.
    const std::optional<DashboardSettingsConnectionAlert>& alert = model_.connectionAlert();
    // Shows each alert once. The model can keep reporting the same alert through many refreshes,
    // and a matching id skips it; an alert with another id replaces the box on screen.
    if (alert && alert->id != shownAlertID_) {
        shownAlertID_ = alert->id;
        if (alertBox_) {
            alertBox_->close();
        }
        alertBox_ = new QMessageBox(QMessageBox::Information, QString::fromStdString(alert->title),
                                    widgets::localizedSentence(alert->message),
                                    QMessageBox::NoButton, this);
        alertBox_->setTextFormat(Qt::PlainText);
        alertBox_->setAttribute(Qt::WA_DeleteOnClose);
        alertBox_->addButton(localized("account.settings.ok"), QMessageBox::AcceptRole);
        // Remembers which box this handler belongs to, since alertBox_ may point to a newer one by
        // the time this box is destroyed.
        QMessageBox* box = alertBox_;
        connect(alertBox_, &QObject::destroyed, this, [this, box] {
            // A replaced box can be destroyed after its successor has opened. Without this test
            // its end would clear the pointer to the new box and dismiss the new alert in the
            // model.
            if (alertBox_ == box) {
                alertBox_ = nullptr;
                model_.dismissConnectionAlert();
            }
        });
        alertBox_->open();
    }
}

}  // namespace mirel::account

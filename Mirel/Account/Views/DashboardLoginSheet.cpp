/*
 * Builds the login card and keeps what it shows in step with the account model. The constructor
 * creates the widgets, the one-second timer and the connections; showEvent then resets the card
 * for each new presentation. The e-mail step is not stored: phase() works it out from the model's
 * challenge and failure, the code field and a few flags, and the button rules, titles and notes
 * follow from it. Typing, language changes and timer ticks end in refresh(), which redraws the
 * whole state. Countdowns and expiry are measured against currentDate_, which has to be updated
 * before refresh() for them to move.
 */
#include "Mirel/Account/Views/DashboardLoginSheet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardLegalLinks.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/TabChain.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::account {

namespace {

using widgets::DashboardButtonHoverTone;
using widgets::localized;
using widgets::Palette;
using FailureCode = AccountFailure::Code;
using LoginPhase = DashboardLoginPhase;

QString trimmedLowerEmail(const QString& email) {
    return email.trimmed().toLower();
}

// Gives a bare declaration without a selector, so it is meant for a widget's own style sheet,
// which it replaces as a whole when set.
QString colorRule(const QColor& color) {
    return QStringLiteral("color: %1;").arg(styleSheetColor(color));
}

// The name of the effect that keeps the subtitle transparent while it has nothing to say.
const QString kHiddenSubtitleEffect = QStringLiteral("loginSubtitleHidden");

// The card's lengths and text sizes at its shown scale.
constexpr qreal kCardScale = kLoginCardScale;

// Rounds to whole pixels, as widget geometry needs: 13 points become 10. Text sizes go through
// fontSize() instead, which keeps the fraction.
int scaled(qreal designPoints) {
    return loginCardLength(designPoints);
}

// Unrounded, so neighbouring text sizes stay distinct after scaling: 12, 13 and 14 points become
// 9.6, 10.4 and 11.2.
qreal fontSize(qreal designPoints) {
    return designPoints * kCardScale;
}

// The style sheet with every "<n>px" length scaled like the card.
QString scaledStyleSheet(const QString& sheet) {
    // Matches whole numbers written directly before "px". Bare zeros and colour components are
    // left as they are, so "padding: 0 14px" becomes "padding: 0 11px". The expression is static,
    // so it is built once and reused.
    static const QRegularExpression length(QStringLiteral("(\\d+)px"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : length.globalMatch(sheet)) {
        // Copies the untouched text between the previous match and this one; last always points
        // just past the length handled most recently.
        result += sheet.mid(last, match.capturedStart() - last);
        // The lower bound of 1 keeps thin lines from rounding away at a small scale. At 0.8, 1px
        // stays 1px and 52px becomes 42px. It also means that a length written as "0px" would come
        // out as 1px, so zeros have to be written without a unit.
        result +=
            QString::number(std::max(1, scaled(match.captured(1).toInt()))) + QStringLiteral("px");
        last = match.capturedEnd();
    }
    // Adds what follows the last match. For a sheet without lengths that is the whole text.
    return result + sheet.mid(last);
}

// False when there is no failure at all, so callers need no check of their own before asking for a
// code.
bool failureIs(const std::optional<AccountFailure>& failure, FailureCode code) {
    return failure && failure->code == code;
}

}  // namespace

// The order of construction matters in places: widgets made later lie over their earlier siblings,
// and retranslate() at the end touches nearly all of them, so it has to come after the last one is
// created. The clock is a replaceable function, which lets tests decide what time the card sees.
DashboardLoginSheet::DashboardLoginSheet(DashboardAccountModel& model, QWidget* parent)
    : QWidget(parent), model_(model), clock_([] { return std::chrono::system_clock::now(); }) {
    currentDate_ = clock_();
    setObjectName("DashboardLoginSheet");
    setFixedSize(scaled(480), scaled(620));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the white rounded card would not be drawn.
    setAttribute(Qt::WA_StyledBackground, true);
    // The selectors rely on the object names given to the widgets below, so renaming one there
    // silently drops its style. Colours are filled in first and the finished sheet is scaled
    // afterwards. The placeholders stand for border (%1), primary text (%2), highlight (%3),
    // secondary text (%4) and tertiary text (%5).
    setStyleSheet(scaledStyleSheet(
        QString("#DashboardLoginSheet { background: white; border-radius: 24px; }"
                "QLineEdit#loginEmail { background: white; border: 1px solid %1;"
                " border-radius: 10px; padding: 0 14px; min-height: 50px; color: %2; }"
                "QLineEdit#loginEmail:disabled { background: %3; color: %4; }"
                "QPushButton#primary { background: %2; color: white; border: none;"
                " border-radius: 10px; min-height: 52px; }"
                "QPushButton#primary:disabled { background: %3; color: %5; }"
                // Verifying keeps the button in full colour though it takes no clicks.
                "QPushButton#primary[verifying=\"true\"]:disabled { background: %2; color: white; }"
                "QPushButton#wechat { background: white; color: %2; border: 1px solid %1;"
                " border-radius: 10px; min-height: 46px; }"
                "QPushButton#link { border: none; background: transparent; color: %5; }"
                "QPushButton#agreementAccept { background: %2; color: white; border: none;"
                " border-radius: 10px; min-width: 88px; min-height: 44px; }"
                "QPushButton#agreementCancel { background: %3; color: %2; border: none;"
                " border-radius: 10px; min-width: 88px; min-height: 44px; }")
            .arg(styleSheetColor(Palette::dashboardBorder()),
                 styleSheetColor(Palette::dashboardTextPrimary()),
                 styleSheetColor(Palette::dashboardHighlight()),
                 styleSheetColor(Palette::dashboardTextSecondary()),
                 styleSheetColor(Palette::dashboardTextTertiary()))));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, scaled(22));
    layout->setSpacing(0);

    // Header: the close button.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(scaled(16), scaled(10), scaled(16), scaled(10));
    header->addStretch();
    closeButton_ = new QPushButton(this);
    closeButton_->setFlat(true);
    closeButton_->setFixedSize(scaled(40), scaled(40));
    closeButton_->setIcon(widgets::Icons::icon("xmark", Palette::dashboardTextSecondary()));
    closeButton_->setIconSize(QSize(scaled(20), scaled(20)));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, scaled(8),
                                            DashboardButtonHoverTone::standard);
    header->addWidget(closeButton_);
    layout->addLayout(header);

    // Brand and the phase's subtitle.
    auto* brandBlock = new QVBoxLayout;
    brandBlock->setContentsMargins(scaled(32), 0, scaled(32), scaled(24));
    brandBlock->setSpacing(scaled(8));
    // The application's icon beside the product name.
    auto* brandRow = new QHBoxLayout;
    brandRow->setSpacing(scaled(12));
    brandRow->addStretch();
    brandIcon_ = new QLabel(this);
    brandIcon_->setFixedSize(scaled(64), scaled(64));
    // The icon beside the product's name says nothing the name does not: no element of its own.
    widgets::markAccessibleHidden(brandIcon_);
    // The pixmap is requested for the screen's pixel ratio so that it stays sharp on dense
    // displays. An application without an icon hides the label, and the stretches on both sides
    // then centre the name alone.
    const QIcon applicationIcon = QApplication::windowIcon();
    brandIcon_->setPixmap(
        applicationIcon.pixmap(QSize(scaled(64), scaled(64)), devicePixelRatioF()));
    brandIcon_->setVisible(!applicationIcon.isNull());
    brandRow->addWidget(brandIcon_);
    brand_ = new QLabel(this);
    brand_->setFont(widgets::DashboardTypography::font(fontSize(30), QFont::DemiBold));
    // font() returns a copy, so the changed spacing has to be set back on the label. Absolute
    // spacing is in pixels and is scaled like the text: -0.8 becomes -0.64.
    QFont brandFont = brand_->font();
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.8 * kCardScale);
    brand_->setFont(brandFont);
    brand_->setStyleSheet(colorRule(Palette::dashboardTextPrimary()));
    brandRow->addWidget(brand_);
    brandRow->addStretch();
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(widgets::DashboardTypography::font(fontSize(13)));
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setStyleSheet(colorRule(Palette::messageText(widgets::Appearance::light)));
    brandBlock->addLayout(brandRow);
    brandBlock->addWidget(subtitle_);
    layout->addLayout(brandBlock);

    // Content: the e-mail form, or the WeChat panel in its place.
    auto* content = new QWidget(this);
    content_ = content;
    contentLayout_ = new QVBoxLayout(content);
    contentLayout_->setContentsMargins(scaled(32), scaled(8), scaled(32), 0);
    contentLayout_->setSpacing(scaled(14));
    // The form has a widget of its own so that refresh() can hide all of its controls in one step
    // while the card is in WeChat mode.
    emailForm_ = new QWidget(content);
    auto* form = new QVBoxLayout(emailForm_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(scaled(14));

    auto* emailBlock = new QVBoxLayout;
    emailBlock->setSpacing(scaled(8));
    auto* emailRow = new QHBoxLayout;
    emailLabel_ = new QLabel(emailForm_);
    emailLabel_->setFont(widgets::DashboardTypography::font(fontSize(13)));
    emailHint_ = new QLabel(emailForm_);
    emailHint_->setFont(widgets::DashboardTypography::font(fontSize(12)));
    emailHint_->setStyleSheet(colorRule(Palette::messageText(widgets::Appearance::light)));
    // One button for two actions: it starts an address change, and during one it cancels it.
    // refresh() sets the matching text and the click handler looks at the same flag,
    // isEditingEmail_.
    changeEmailButton_ = new QPushButton(emailForm_);
    changeEmailButton_->setObjectName("link");
    changeEmailButton_->setFont(widgets::DashboardTypography::font(fontSize(12)));
    changeEmailButton_->setCursor(Qt::PointingHandCursor);
    widgets::applyDashboardPlainButtonStyle(*changeEmailButton_, scaled(6),
                                            DashboardButtonHoverTone::accent);
    emailRow->addWidget(emailLabel_);
    emailRow->addStretch();
    emailRow->addWidget(emailHint_);
    emailRow->addWidget(changeEmailButton_);
    emailBlock->addLayout(emailRow);
    emailField_ = new QLineEdit(emailForm_);
    emailField_->setObjectName("loginEmail");
    // The same limit as in isSendableEmail(), which applies it after trimming.
    emailField_->setMaxLength(254);
    emailField_->setFont(widgets::DashboardTypography::font(fontSize(15)));
    QAction* envelope =
        emailField_->addAction(widgets::Icons::icon("envelope", Palette::dashboardTextSecondary()),
                               QLineEdit::LeadingPosition);
    // The envelope only decorates the field: the button the field makes for it is no element.
    for (QObject* shown : envelope->associatedObjects()) {
        // The action's associated objects include the field itself, which must stay readable and
        // is skipped. The isWidgetType() test is what makes the static_cast below valid.
        if (shown != emailField_ && shown->isWidgetType()) {
            widgets::markAccessibleHidden(static_cast<QWidget*>(shown));
        }
    }
    emailBlock->addWidget(emailField_);
    form->addLayout(emailBlock);

    codeBlock_ = new QWidget(emailForm_);
    auto* codeLayout = new QVBoxLayout(codeBlock_);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(scaled(8));
    auto* codeRow = new QHBoxLayout;
    codeLabel_ = new QLabel(codeBlock_);
    codeLabel_->setFont(widgets::DashboardTypography::font(fontSize(13)));
    codeStatus_ = new QPushButton(codeBlock_);
    codeStatus_->setObjectName("link");
    codeStatus_->setFont(widgets::DashboardTypography::font(fontSize(12)));
    widgets::applyDashboardPlainButtonStyle(*codeStatus_, scaled(6),
                                            DashboardButtonHoverTone::accent);
    codeRow->addWidget(codeLabel_);
    codeRow->addStretch();
    codeRow->addWidget(codeStatus_);
    codeLayout->addLayout(codeRow);
    // The code is typed into an invisible field laid over the six boxes that show it; the boxes
    // only draw what the field holds, so a reader meets the field alone.
    codeField_ = new QLineEdit(codeBlock_);
    codeField_->setStyleSheet(
        "QLineEdit { background: transparent; border: none; color: transparent;"
        " selection-background-color: transparent; selection-color: transparent; }");
    // Longer than the six digits on purpose: a field cut at six characters would turn a pasted
    // "123 456" into "123 45" before normalizedCode() could drop the space, and a digit would be
    // lost.
    codeField_->setMaxLength(64);
    codeDisplay_ = new DashboardLoginCodeField(codeBlock_);
    widgets::markAccessibleHidden(codeDisplay_);
    // The code field is in no layout. eventFilter() watches the boxes and copies their geometry to
    // it whenever they move or change size.
    codeDisplay_->installEventFilter(this);
    codeLayout->addWidget(codeDisplay_);
    form->addWidget(codeBlock_);

    primaryButton_ = new DashboardLoginPrimaryButton(emailForm_);
    primaryButton_->setObjectName("primary");
    primaryButton_->setFont(widgets::DashboardTypography::font(fontSize(15), QFont::DemiBold));
    primaryButton_->setCursor(Qt::PointingHandCursor);
    // Right-to-left direction puts the button's icon after its title, so the arrow stands on the
    // right.
    primaryButton_->setLayoutDirection(Qt::RightToLeft);
    primaryButton_->setDefault(true);
    widgets::DashboardButtonHoverModifier::apply(*primaryButton_, scaled(10),
                                                 DashboardButtonHoverTone::inverted);
    // A child of the button without a layout: refresh() places it beside the title each time it is
    // needed.
    spinner_ = new DashboardLoginSpinner(primaryButton_);
    // The button's title says it is verifying: the spinner turning beside it is no element.
    widgets::markAccessibleHidden(spinner_);
    spinner_->hide();
    form->addWidget(primaryButton_);

    // "OR" between two lines, in a layout of the form: a reader meets the word alone.
    auto* dividerLayout = new QHBoxLayout;
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    dividerLayout->setSpacing(scaled(12));
    // Makes a new line on each call. The two lines get the same stretch, which keeps the word
    // between them centred.
    const auto line = [this] {
        auto* rule = new QWidget(emailForm_);
        rule->setFixedHeight(1);
        rule->setAttribute(Qt::WA_StyledBackground);
        rule->setStyleSheet(
            QStringLiteral("background: %1;").arg(styleSheetColor(Palette::dashboardBorder())));
        widgets::markAccessibleHidden(rule);
        return rule;
    };
    dividerLabel_ = new QLabel(emailForm_);
    dividerLabel_->setFont(widgets::DashboardTypography::font(fontSize(11)));
    dividerLabel_->setStyleSheet(colorRule(Palette::dashboardTextTertiary()));
    dividerLayout->addWidget(line(), 1);
    dividerLayout->addWidget(dividerLabel_);
    dividerLayout->addWidget(line(), 1);
    form->addLayout(dividerLayout);

    wechatButton_ = new QPushButton(emailForm_);
    wechatButton_->setObjectName("wechat");
    wechatButton_->setFont(widgets::DashboardTypography::font(fontSize(14), QFont::Medium));
    wechatButton_->setCursor(Qt::PointingHandCursor);
    widgets::applyDashboardPlainButtonStyle(*wechatButton_, scaled(10),
                                            DashboardButtonHoverTone::standard);
    form->addWidget(wechatButton_);
    contentLayout_->addWidget(emailForm_);
    contentLayout_->addStretch();
    // The content takes all the height left over, which holds the footer at the bottom of the card
    // whichever controls are visible.
    layout->addWidget(content, 1);

    // Footer: the note and the agreement.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(scaled(32), 0, scaled(32), 0);
    footer->setSpacing(scaled(9));
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(scaled(6));
    noteIcon_ = new QLabel(this);
    // The note's icon repeats what its colour and text say.
    widgets::markAccessibleHidden(noteIcon_);
    noteLabel_ = new QLabel(this);
    // Failures carry the service's own message: plain text, never markup.
    noteLabel_->setTextFormat(Qt::PlainText);
    noteLabel_->setWordWrap(true);
    noteLabel_->setFont(widgets::DashboardTypography::font(fontSize(12)));
    noteRow->addStretch();
    noteRow->addWidget(noteIcon_, 0, Qt::AlignTop);
    noteRow->addWidget(noteLabel_, 1);
    noteRow->addStretch();
    footer->addLayout(noteRow);
    auto* agreementRow = new QHBoxLayout;
    agreementRow->setSpacing(scaled(6));
    agreementRow->setSpacing(scaled(5));
    agreementRow->addStretch();
    agreementBox_ = new DashboardLoginAgreementTick(this);
    agreementRow->addWidget(agreementBox_, 0, Qt::AlignVCenter);
    agreementLabel_ = new QLabel(this);
    agreementLabel_->setFont(widgets::DashboardTypography::font(fontSize(12)));
    agreementLabel_->setStyleSheet(colorRule(Palette::dashboardTextSecondary()));
    agreementLabel_->setTextFormat(Qt::RichText);
    agreementLabel_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                             Qt::LinksAccessibleByKeyboard);
    agreementLabel_->setCursor(Qt::PointingHandCursor);
    // Lets eventFilter() treat a click on the sentence as a click on the tick box. hoveredLink_,
    // kept up to date below, tells it whether the pointer is on a link; it is empty when it is
    // not.
    agreementLabel_->installEventFilter(this);
    connect(agreementLabel_, &QLabel::linkHovered, this,
            [this](const QString& link) { hoveredLink_ = link; });
    // The link text is a key written by retranslate(), not an address. "terms" selects the terms
    // and anything else the privacy policy; when the chosen one has no address, nothing is opened.
    connect(agreementLabel_, &QLabel::linkActivated, this, [](const QString& link) {
        if (const auto url = link == QLatin1String("terms") ? DashboardLegalLinks::terms()
                                                            : DashboardLegalLinks::privacy()) {
            QDesktopServices::openUrl(*url);
        }
    });
    agreementRow->addWidget(agreementLabel_);
    agreementRow->addStretch();
    footer->addLayout(agreementRow);
    layout->addLayout(footer);

    // The agreement prompt over the whole card; it takes every click while shown.
    agreementOverlay_ = new QWidget(this);
    agreementOverlay_->setObjectName("loginAgreementOverlay");
    agreementOverlay_->setAttribute(Qt::WA_StyledBackground);
    agreementOverlay_->setStyleSheet(scaledStyleSheet(
        "#loginAgreementOverlay { background: rgba(0, 0, 0, 107); border-radius: 24px; }"
        "#loginAgreementCard { background: white; border-radius: 18px; }"));
    auto* overlayLayout = new QVBoxLayout(agreementOverlay_);
    overlayLayout->setContentsMargins(scaled(48), 0, scaled(48), 0);
    // A reader meets the prompt as a dialog over the card.
    widgets::markAccessibleDialog(agreementOverlay_);
    auto* card = new QWidget(agreementOverlay_);
    agreementCard_ = card;
    card->setObjectName("loginAgreementCard");
    card->setAttribute(Qt::WA_StyledBackground);
    // The card floats over the dimmed sheet on a soft shadow, 10 points down.
    auto* cardShadow = new QGraphicsDropShadowEffect(card);
    cardShadow->setColor(QColor(0, 0, 0, 46));
    // fontSize() serves here as the unrounded scale: a blur of 16 and an offset of 8 for the
    // design's 20 and 10.
    cardShadow->setBlurRadius(fontSize(20));
    cardShadow->setOffset(0, fontSize(10));
    card->setGraphicsEffect(cardShadow);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(scaled(24), scaled(24), scaled(24), scaled(24));
    cardLayout->setSpacing(0);
    agreementTitle_ = new QLabel(card);
    agreementTitle_->setFont(widgets::DashboardTypography::font(fontSize(18), QFont::DemiBold));
    agreementText_ = new QLabel(card);
    agreementText_->setWordWrap(true);
    agreementText_->setTextFormat(Qt::RichText);
    agreementText_->setFont(widgets::DashboardTypography::font(fontSize(14)));
    cardLayout->addWidget(agreementTitle_);
    cardLayout->addSpacing(scaled(18));
    cardLayout->addWidget(agreementText_);
    cardLayout->addSpacing(scaled(24));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(scaled(12));
    agreementCancel_ = new QPushButton(card);
    agreementAccept_ = new QPushButton(card);
    agreementCancel_->setObjectName("agreementCancel");
    agreementAccept_->setObjectName("agreementAccept");
    for (QPushButton* button : {agreementCancel_, agreementAccept_}) {
        button->setFont(widgets::DashboardTypography::font(fontSize(14), QFont::DemiBold));
        button->setFixedSize(scaled(88), scaled(44));
        button->setCursor(Qt::PointingHandCursor);
    }
    agreementAccept_->setDefault(true);
    // Agreement-style buttons dim at once while held.
    widgets::dimWhilePressed(*agreementCancel_, widgets::kDashboardPlainButtonPressedOpacity, 0);
    widgets::dimWhilePressed(*agreementAccept_, widgets::kDashboardPlainButtonPressedOpacity, 0);
    buttons->addStretch();
    buttons->addWidget(agreementCancel_);
    buttons->addWidget(agreementAccept_);
    cardLayout->addLayout(buttons);
    overlayLayout->addStretch();
    overlayLayout->addWidget(card);
    overlayLayout->addStretch();
    // A child is shown together with its parent unless it was hidden explicitly, so without this
    // call the prompt would open with the card.
    agreementOverlay_->hide();
    // Shown, the prompt covers the card for a reader too.
    agreementOverlay_->installEventFilter(this);

    // Runs for the life of the widget, also while the card is hidden. The handler reads clock_ at
    // each tick, so a clock replaced later takes effect without a new connection.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { updateTimers(clock_()); });
    timer_->start();

    connect(&model_, &DashboardAccountModel::changed, this, &DashboardLoginSheet::modelChanged);
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            &DashboardLoginSheet::retranslate);
    // Cleans the text in two passes. When something has to go, setText() emits textChanged again
    // and the nested call does the real work, which is why the outer one returns. "12a3" is first
    // rewritten to "123" and then handled. This ends because normalizing a normalized code changes
    // nothing.
    connect(codeField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString normalized = normalizedCode(text);
        if (normalized != text) {
            codeField_->setText(normalized);
            return;
        }
        // Set but not taken back when the field is emptied again: after the first digit the phase
        // stays enteringCode, with six digits left, instead of falling back to codeSent.
        if (!normalized.isEmpty()) {
            hasStartedEnteringCode_ = true;
        }
        // Changing the digits withdraws the "incorrect" verdict, since it was about the previous
        // code. Other failures stay.
        if (failureIs(model_.failure(), FailureCode::invalidVerificationCode)) {
            model_.setFailure(std::nullopt);
        }
        refresh();
    });
    connect(emailField_, &QLineEdit::textChanged, this, &DashboardLoginSheet::refresh);
    connect(primaryButton_, &QPushButton::clicked, this, &DashboardLoginSheet::primaryAction);
    // Return in either field calls primaryAction directly and does not pass through the button, so
    // the button's enabled state has no say in these two calls.
    connect(emailField_, &QLineEdit::returnPressed, this, &DashboardLoginSheet::primaryAction);
    connect(codeField_, &QLineEdit::returnPressed, this, &DashboardLoginSheet::primaryAction);
    connect(codeStatus_, &QPushButton::clicked, this, &DashboardLoginSheet::resendAction);
    connect(changeEmailButton_, &QPushButton::clicked, this, [this] {
        if (isEditingEmail_) {
            cancelEmailEdit();
        } else {
            beginEmailEdit();
        }
    });
    connect(closeButton_, &QPushButton::clicked, this, &DashboardLoginSheet::closeSheet);
    connect(agreementAccept_, &QPushButton::clicked, this,
            &DashboardLoginSheet::acceptAgreementAndContinue);
    connect(agreementCancel_, &QPushButton::clicked, this,
            &DashboardLoginSheet::cancelAgreementPrompt);
    // Fires for changes made by code as well as by clicks; preparePresentation() blocks the signal
    // while it unticks the box.
    connect(agreementBox_, &QCheckBox::toggled, this,
            &DashboardLoginSheet::continueWechatLoginWhenAllowed);
    connect(wechatButton_, &QPushButton::clicked, this, &DashboardLoginSheet::startWechat);
    retranslate();
}

// ---- Rules ----

bool DashboardLoginSheet::isSendableEmail(const QString& email) {
    const QString address = trimmedLowerEmail(email);
    if (address.size() > 254) {
        return false;
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || !address.mid(at + 1).contains(QLatin1Char('.'))) {
        return false;
    }
    return std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); });
}

// Keeps number characters in their order, drops everything else and stops at the sixth: "12-34
// 567" gives "123456". A result shorter than six is returned as it is, so callers compare the
// length themselves.
QString DashboardLoginSheet::normalizedCode(const QString& code) {
    QString digits;
    for (const QChar character : code) {
        if (character.isNumber()) {
            digits.append(character);
            if (digits.size() == 6) {
                break;
            }
        }
    }
    return digits;
}

// True for whatever action the model is performing, not just an e-mail sign-in; phase() checks the
// kind of action as well before it reports verifying.
bool DashboardLoginSheet::isRunning() const {
    return model_.isPerformingAction();
}

// False without a challenge. While the address is being edited, a match means the code already
// sent still belongs to it, so the user can go on without requesting another.
bool DashboardLoginSheet::emailMatchesChallenge() const {
    const auto& challenge = model_.verificationChallenge();
    return challenge && trimmedLowerEmail(emailField_->text()) ==
                            trimmedLowerEmail(QString::fromStdString(challenge->email));
}

int DashboardLoginSheet::resendSecondsRemaining() const {
    // Two waits can apply, one after a failure and one from the challenge, and the later one
    // counts. With limits at 12:00:30 and 12:00:45 and the time at 12:00:15.4, 29.6 seconds
    // remain, which is shown as 30.
    std::optional<std::chrono::system_clock::time_point> until = failureSendAvailableAt_;
    if (const auto& challenge = model_.verificationChallenge();
        challenge && challenge->resendAvailableAt &&
        (!until || *challenge->resendAvailableAt > *until)) {
        until = challenge->resendAvailableAt;
    }
    if (!until) {
        return 0;
    }
    // Measured from currentDate_ and not from the clock, so the titles, the note and the enabled
    // states drawn in one refresh agree. Rounding up means that 0 is returned only once the wait
    // has really passed; 0.2 seconds still count as 1.
    const double seconds = std::chrono::duration<double>(*until - currentDate_).count();
    return seconds > 0 ? static_cast<int>(std::ceil(seconds)) : 0;
}

// The first matching test wins, so the order is the rule. Editing the address hides whatever
// became of the code; a sign-in under way is not interrupted by the code expiring meanwhile; and
// an expired code is reported as expired even if it was also rejected.
DashboardLoginSheet::Phase DashboardLoginSheet::phase() const {
    if (isEditingEmail_) {
        return Phase::editingEmail;
    }
    if (!model_.verificationChallenge()) {
        return Phase::requestCode;
    }
    if (isRunning() && model_.activeActionKind() == DashboardAccountActionKind::login) {
        return Phase::verifying;
    }
    if (isExpired_) {
        return Phase::expired;
    }
    if (failureIs(model_.failure(), FailureCode::invalidVerificationCode)) {
        return Phase::invalid;
    }
    // The flag keeps the phase at enteringCode after the digits have been deleted; the text covers
    // a field that holds digits in any case.
    if (!codeField_->text().isEmpty() || hasStartedEnteringCode_) {
        return Phase::enteringCode;
    }
    return Phase::codeSent;
}

// Tells whether the main action is possible in the current phase. Requesting or resending a code
// needs the wait to be over, while checking a complete code does not depend on it. The cases have
// to agree with primaryButtonTitle(), which names the same action.
bool DashboardLoginSheet::primaryButtonEnabled() const {
    const int wait = resendSecondsRemaining();
    const bool running = isRunning();
    switch (phase()) {
        case Phase::requestCode:
            return isSendableEmail(emailField_->text()) && !running && wait == 0;
        // Returning to the challenge's own address sends nothing, so it is allowed during the
        // wait. A different address needs a new code and therefore a valid form and no wait.
        case Phase::editingEmail:
            return !running &&
                   (emailMatchesChallenge() || (isSendableEmail(emailField_->text()) && wait == 0));
        case Phase::enteringCode:
            return codeField_->text().size() == 6 && !running;
        case Phase::invalid:
            return !running;
        case Phase::expired:
            return !running && wait == 0;
        // With no digits there is nothing to check yet, and while verifying a second request must
        // not start.
        case Phase::codeSent:
        case Phase::verifying:
            return false;
    }
    return false;
}

// Names the action that primaryButtonEnabled() judges, with the countdown in place of it while the
// wait runs.
QString DashboardLoginSheet::primaryButtonTitle() const {
    const int wait = resendSecondsRemaining();
    const bool running = isRunning();
    switch (phase()) {
        case Phase::requestCode:
            if (running) {
                return localized("account.login.sending");
            }
            return wait == 0 ? localized("account.login.getCode")
                             : localized("account.login.tryAgainIn", {{"seconds", wait}});
        case Phase::editingEmail:
            // Asked before the running and waiting states, because continuing with the same
            // address depends on no new code.
            if (emailMatchesChallenge()) {
                return localized("account.login.continue");
            }
            if (running) {
                return localized("account.login.sending");
            }
            return wait == 0 ? localized("account.login.sendNewCode")
                             : localized("account.login.sendIn", {{"seconds", wait}});
        case Phase::codeSent:
            return localized("account.login.enterCode");
        case Phase::enteringCode: {
            // The code field is normalized to at most six digits, so this is never negative once
            // its handler has run. Four digits give "2 left"; at 0 the title changes to signing
            // in.
            const int missing = 6 - static_cast<int>(codeField_->text().size());
            return missing == 0 ? localized("account.login.signIn")
                                : localized("account.login.digitsLeft", {{"count", missing}});
        }
        case Phase::verifying:
            return localized("account.login.verifying");
        case Phase::invalid:
            return localized("account.login.tryAgain");
        case Phase::expired:
            return wait == 0 ? localized("account.login.resendCode")
                             : localized("account.login.resendCodeIn", {{"seconds", wait}});
    }
    return {};
}

// ---- Presentation ----

void DashboardLoginSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. It must not reset the card, or the digits already typed would be lost.
    if (!event->spontaneous()) {
        preparePresentation();
    }
}

void DashboardLoginSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    agreementOverlay_->setGeometry(rect());
}

bool DashboardLoginSheet::eventFilter(QObject* watched, QEvent* event) {
    // A left click released on the sentence toggles the box, which itself reacts only on its
    // circle. It is left to the label when the pointer is on a link, and ignored when released
    // outside the label or while the box is disabled. Returning true keeps the label from handling
    // the same release.
    if (watched == agreementLabel_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        agreementBox_->isEnabled() && hoveredLink_.isEmpty() &&
        agreementLabel_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        agreementBox_->click();
        return true;
    }
    if (watched == agreementOverlay_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // What is hidden from a reader of its own (decoration) stays so when the prompt goes.
        for (QWidget* behind : coveredByPrompt_) {
            if (behind != nullptr) {
                widgets::setAccessibleHidden(behind, false);
            }
        }
        // The previous set has been undone above, so what follows starts from an empty list, and a
        // widget is never recorded twice.
        coveredByPrompt_.clear();
        // Asks whether the prompt is open within the card, not whether the card is on screen. When
        // the whole sheet is hidden with the prompt open, the overlay gets a Hide event too, but
        // the widgets behind it are covered again and the state is right when the sheet returns.
        if (agreementOverlay_->isVisibleTo(this)) {
            for (QWidget* behind : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QAccessibleInterface* element = QAccessible::queryAccessibleInterface(behind);
                if (behind != agreementOverlay_ && element != nullptr &&
                    element->role() != QAccessible::NoRole) {
                    widgets::setAccessibleHidden(behind, true);
                    coveredByPrompt_.emplace_back(behind);
                }
            }
        }
    }
    if (watched == codeDisplay_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The field and the boxes have the same parent, so the geometry can be copied without
        // converting coordinates. Without this, clicks on the boxes and the field that takes them
        // would drift apart.
        codeField_->setGeometry(codeDisplay_->geometry());
    }
    return QWidget::eventFilter(watched, event);
}

bool DashboardLoginSheet::focusNextPrevChild(bool next) {
    // While the prompt is open, Tab moves among its own controls. Returning true reports the key
    // as handled, so focus does not escape to the card behind.
    if (agreementOverlay_->isVisibleTo(this)) {
        widgets::moveFocusWithin(*agreementOverlay_, next);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// Starts a presentation from scratch, apart from a challenge the model still holds: its address is
// filled in again and the user can go on to the code. Setting the fields already triggers
// refresh() with half of the state reset; the call at the end draws the final one.
void DashboardLoginSheet::preparePresentation() {
    const auto& challenge = model_.verificationChallenge();
    emailField_->setText(challenge ? QString::fromStdString(challenge->email) : QString());
    codeField_->clear();
    hasStartedEnteringCode_ = false;
    isEditingEmail_ = false;
    // A challenge that is already past its time is marked expired again by the next tick of
    // updateTimers().
    isExpired_ = false;
    // Unticking would emit toggled and run continueWechatLoginWhenAllowed in the middle of the
    // reset.
    agreementBox_->blockSignals(true);
    agreementBox_->setChecked(false);
    agreementBox_->blockSignals(false);
    agreementOverlay_->hide();
    currentDate_ = clock_();
    failureSendAvailableAt_.reset();
    pendingAgreementAction_.reset();
    // Records the model's state as it stands at opening, before a WeChat sign-in is begun or
    // cancelled below, so that the baseline is not one these calls have already changed.
    seenChallengeID_ = challenge ? std::optional(challenge->requestID) : std::nullopt;
    seenWechatPhase_ = static_cast<int>(model_.wechatLoginPhase());
    seenAuthenticated_ = model_.isAuthenticated();
    // Without a remembered method the card opens with WeChat.
    const bool wechat = model_.preferredSignInMethod().value_or(DashboardSignInMethod::wechat) ==
                        DashboardSignInMethod::wechat;
    // A failure left from an earlier attempt would otherwise appear as the note of a card just
    // opened.
    model_.setFailure(std::nullopt);
    seenFailure_ = false;
    if (wechat) {
        clearFocus();
        setWechatMode(true);
        model_.beginWechatLogin();
    } else {
        setWechatMode(false);
        model_.cancelWechatLogin(model_.wechatLoginGeneration());
        if (challenge) {
            focusCode();
        } else {
            focusEmail();
        }
    }
    // Recorded before the refresh, which then finds no change of phase and does not fade the note
    // in on opening.
    seenPhase_ = phase();
    refresh();
}

void DashboardLoginSheet::setClockForTesting(Clock clock) {
    // The timer's handler reads the same member, so later ticks use the new clock too. The
    // countdown is redrawn at once, but expiry is judged at the next updateTimers().
    clock_ = std::move(clock);
    currentDate_ = clock_();
    refresh();
}

void DashboardLoginSheet::updateTimers(std::chrono::system_clock::time_point now) {
    // Comes first because the remaining seconds drawn by the refresh at the end are counted from
    // this value.
    currentDate_ = now;
    // Marks the expiry once and keeps it; the flag, not the time, is what phase() reads. The exact
    // moment of expiry already counts as expired, a challenge without an expiry never does, and a
    // user who is signed in is not told about it.
    if (const auto& challenge = model_.verificationChallenge();
        challenge && challenge->expiresAt && *challenge->expiresAt <= now &&
        !model_.isAuthenticated() && !isExpired_) {
        isExpired_ = true;
        // The code field is about to be disabled, so focus is given up. Someone typing a new
        // address keeps it.
        if (!isEditingEmail_) {
            clearFocus();
        }
    }
    if (failureSendAvailableAt_ && *failureSendAvailableAt_ <= now) {
        failureSendAvailableAt_.reset();
        // The failure goes together with its deadline. If it stayed, the wait would be 0 and
        // refresh() would replace the countdown with the failure's own message. Failures of
        // another kind are not touched.
        if (failureIs(model_.failure(), FailureCode::rateLimited)) {
            model_.setFailure(std::nullopt);
        }
    }
    refresh();
}

void DashboardLoginSheet::focusCode() {
    codeField_->setFocus();
}

void DashboardLoginSheet::focusEmail() {
    emailField_->setFocus();
}

void DashboardLoginSheet::clearFocus() {
    // focusWidget() is the child that last asked for focus, also while the window is inactive, and
    // null if none did.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
}

// Sets the texts that do not depend on the phase and leaves the others to the refresh at the end.
// It runs once from the constructor and again at each change of language.
void DashboardLoginSheet::retranslate() {
    // The card and the groups of controls in it are containers a reader stops on: each is named.
    setAccessibleName(localized("account.login.accessibilityLabel"));
    content_->setAccessibleName(localized("account.login.methodAccessibilityLabel"));
    emailForm_->setAccessibleName(localized("account.login.emailSignIn"));
    codeBlock_->setAccessibleName(localized("account.login.code"));
    agreementCard_->setAccessibleName(localized("account.login.agreementAccept.label"));
    brand_->setText(localized("account.login.productName"));
    emailLabel_->setText(localized("account.login.email"));
    emailField_->setAccessibleName(localized("account.login.email"));
    emailHint_->setText(localized("account.login.emailHint"));
    emailField_->setPlaceholderText(localized("account.login.emailPlaceholder"));
    codeLabel_->setText(localized("account.login.code"));
    codeField_->setPlaceholderText(localized("account.login.codePlaceholder"));
    codeField_->setAccessibleName(localized("account.login.codeAccessible"));
    closeButton_->setAccessibleName(localized("account.login.close"));
    closeButton_->setToolTip(localized("account.login.close"));
    // Each link is live when its address is configured, otherwise drawn grey and said so.
    const auto link = [](const char* key, const char* name, bool available) {
        // Escaped because it is placed inside markup; a "<" or "&" in a translation would
        // otherwise break the label.
        const QString text = localized(key).toHtmlEscaped();
        if (available) {
            return QStringLiteral(
                       "<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                .arg(QLatin1String(name), styleSheetColor(Palette::dashboardBlue()), text);
        }
        return QStringLiteral("<span style=\"color: %1;\">%2</span>")
            .arg(styleSheetColor(Palette::dashboardTextTertiary()), text);
    };
    const bool termsAvailable = DashboardLegalLinks::terms().has_value();
    const bool privacyAvailable = DashboardLegalLinks::privacy().has_value();
    // The translated sentence is shown as rich text and the two links are inserted as finished
    // markup. The names "terms" and "privacy" become the links' targets, and the linkActivated
    // handler compares against the first of them.
    agreementLabel_->setText(localized(
        "account.login.agreement",
        {{"terms", link("account.login.agreementTerms", "terms", termsAvailable)},
         {"privacy", link("account.login.agreementPrivacy", "privacy", privacyAvailable)}}));
    agreementLabel_->setToolTip(termsAvailable && privacyAvailable
                                    ? QString()
                                    : localized("account.login.agreementLinksUnavailable"));
    agreementBox_->setAccessibleName(localized("account.login.agreementAccept.label"));
    agreementTitle_->setText(localized("account.login.agreementTitle"));
    agreementOverlay_->setAccessibleName(agreementTitle_->text());
    // 3 points between the lines of the prompt.
    agreementText_->setText(
        QStringLiteral(
            "<p style=\"-qt-line-height-type: line-distance; line-height: %1px;\">%2</p>")
            .arg(fontSize(3))
            .arg(localized("account.login.agreementPrompt").toHtmlEscaped()));
    agreementAccept_->setText(localized("account.login.agreementAccept"));
    agreementCancel_->setText(localized("account.login.agreementCancel"));
    // Setting a button's text replaces its shortcut (with the text's mnemonic): Escape again.
    agreementCancel_->setShortcut(Qt::Key_Escape);
    dividerLabel_->setText(localized("account.login.or"));
    wechatButton_->setToolTip(localized("account.wechat.hint"));
    refresh();
}

// ---- Drawing the state ----

void DashboardLoginSheet::refresh() {
    // Changes made below can lead back here through signals such as textChanged; such a nested
    // call is dropped. The flag is cleared on the last line, so a return added in between would
    // stop all further redrawing.
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    const Phase current = phase();
    // Runs once on entering a phase, not at each tick. A user who clicks back into the field after
    // an incorrect code therefore keeps the focus through the following refreshes.
    if (current != seenPhase_) {
        seenPhase_ = current;
        if (current == Phase::invalid) {
            clearFocus();
        }
        // A new phase's subtitle and note fade in.
        fadeIn(subtitle_);
        fadeIn(noteLabel_);
    }
    const auto& challenge = model_.verificationChallenge();
    const auto& failure = model_.failure();
    const bool running = isRunning();
    const int wait = resendSecondsRemaining();

    emailForm_->setVisible(!wechatMode_);
    // The panel does not exist until it is first needed, so it may be null here.
    if (wechatPanel_ != nullptr) {
        wechatPanel_->setChallenge(model_.wechatLoginChallenge());
    }
    subtitle_->setText(localized(loginPhaseSubtitleKey(current)));
    // The subtitle keeps its place while it has nothing to say, transparent and out of what
    // assistive technologies read.
    const bool subtitleShown = !wechatMode_ && current != Phase::requestCode;
    // A fade may put another opacity effect on the label, so the name is what identifies the
    // hiding one. Checking it also avoids building a new effect at each one-second refresh.
    auto* subtitleHiding = qobject_cast<QGraphicsOpacityEffect*>(subtitle_->graphicsEffect());
    const bool subtitleWasHidden =
        subtitleHiding != nullptr && subtitleHiding->objectName() == kHiddenSubtitleEffect;
    if (!subtitleShown && !subtitleWasHidden) {
        auto* hiding = new QGraphicsOpacityEffect(subtitle_);
        hiding->setObjectName(kHiddenSubtitleEffect);
        hiding->setOpacity(0);
        subtitle_->setGraphicsEffect(hiding);
    } else if (subtitleShown && subtitleWasHidden) {
        // Qt deletes the old effect when it is replaced, so the hiding effect needs no clean-up
        // and its pointer must not be used after this.
        subtitle_->setGraphicsEffect(nullptr);
        fadeIn(subtitle_);
    }
    widgets::setAccessibleHidden(subtitle_, !subtitleShown);

    // The address: editable without a challenge and while changing it, locked otherwise.
    const bool editable = !challenge || isEditingEmail_;
    // The hint and the change button take turns in the same place: the hint until a code has been
    // sent, the button afterwards.
    emailHint_->setVisible(!challenge);
    changeEmailButton_->setVisible(challenge.has_value());
    changeEmailButton_->setText(
        localized(isEditingEmail_ ? "account.login.cancelEdit" : "account.login.sentChange"));
    changeEmailButton_->setEnabled(!running);
    emailField_->setReadOnly(!editable);
    // A request under way also locks an address that could otherwise be edited, so the text cannot
    // drift from the one being sent.
    emailField_->setEnabled(editable && !running);

    // The code block.
    codeBlock_->setVisible(challenge.has_value() && !isEditingEmail_);
    QString status;
    QColor statusColor = Palette::messageText(widgets::Appearance::light);
    // The default serves codeSent and enteringCode; in requestCode and editingEmail the block is
    // hidden and the text is not seen.
    switch (current) {
        case Phase::verifying:
            status = localized("account.login.codeEntered");
            statusColor = Palette::dashboardTextTertiary();
            break;
        case Phase::invalid:
            status = localized("account.login.incorrect");
            statusColor = Palette::dashboardDanger();
            break;
        case Phase::expired:
            status = localized("account.login.expired");
            statusColor = Palette::dashboardDanger();
            break;
        default:
            status = wait == 0 ? localized("account.login.resend")
                               : localized("account.login.resendIn", {{"seconds", wait}});
            break;
    }
    // The button doubles as a status text and accepts clicks only in these two phases after the
    // wait. Once the code has expired, resending moves to the primary button.
    const bool canResend =
        (current == Phase::codeSent || current == Phase::enteringCode) && wait == 0;
    codeStatus_->setText(status);
    codeStatus_->setStyleSheet(colorRule(statusColor));
    codeStatus_->setEnabled(canResend);
    codeStatus_->setCursor(canResend ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An incorrect code leaves the field enabled, because typing over it is what clears the
    // verdict.
    codeField_->setEnabled(current != Phase::verifying && current != Phase::expired);
    codeDisplay_->setState(codeField_->text(), current, codeField_->hasFocus());

    // The primary button.
    primaryButton_->setText(primaryButtonTitle());
    const char* symbol = current == Phase::invalid   ? "arrow.clockwise"
                         : current == Phase::expired ? "envelope"
                                                     : "arrow.right";
    const bool enabled = primaryButtonEnabled();
    const bool verifying = current == Phase::verifying;
    // Qt does not apply property selectors again when a dynamic property changes, so the style has
    // to be taken off and put back. Doing it just on a change spares the work at each tick. A
    // property never set reads as false.
    if (primaryButton_->property("verifying").toBool() != verifying) {
        primaryButton_->setProperty("verifying", verifying);
        primaryButton_->style()->unpolish(primaryButton_);
        primaryButton_->style()->polish(primaryButton_);
    }
    // While verifying the arrow gives way to the spinner, right of the title.
    primaryButton_->setIcon(
        verifying ? QIcon()
                  : widgets::Icons::icon(
                        symbol, enabled ? QColor(Qt::white) : Palette::dashboardTextTertiary()));
    if (verifying) {
        // The title is centred, so it ends at half of the button's width plus half of its own. In
        // a button 332 wide, a title of 100 ends at 216 and the spinner starts 7 further on, at
        // 223. A long title is capped so that the spinner keeps 10 pixels from the right edge. The
        // text has to be set before this is measured.
        const int titleWidth =
            primaryButton_->fontMetrics().horizontalAdvance(primaryButton_->text());
        const int left = (primaryButton_->width() + titleWidth) / 2 + scaled(9);
        spinner_->move(std::min(left, primaryButton_->width() - spinner_->width() - scaled(12)),
                       (primaryButton_->height() - spinner_->height()) / 2);
    }
    spinner_->setVisible(verifying);
    // The button stays off while the agreement prompt is open. isHidden() looks at the prompt
    // alone; isVisible() would also be false whenever the card itself is not on screen.
    primaryButton_->setEnabled(enabled && !verifying && agreementOverlay_->isHidden());

    // The WeChat button.
    switch (model_.wechatLoginPhase()) {
        case DashboardWechatLoginPhase::idle:
            wechatButton_->setText(localized("account.wechat.signIn"));
            break;
        case DashboardWechatLoginPhase::starting:
            wechatButton_->setText(localized("account.wechat.starting"));
            break;
        case DashboardWechatLoginPhase::showingQRCode:
            wechatButton_->setText(localized("account.wechat.showingQRCode"));
            break;
        case DashboardWechatLoginPhase::waitingForAuthorization:
            wechatButton_->setText(localized("account.wechat.waiting"));
            break;
        case DashboardWechatLoginPhase::completing:
            wechatButton_->setText(localized("account.wechat.completing"));
            break;
    }
    // The icon is dropped just for a WeChat action, while the button below is disabled during any
    // action.
    wechatButton_->setIcon(model_.activeActionKind() == DashboardAccountActionKind::wechatLogin
                               ? QIcon()
                               : widgets::Icons::icon("qrcode", Palette::dashboardTextPrimary()));
    wechatButton_->setEnabled(!running);

    // The footer note.
    QString note;
    // The first match decides: an expired earlier code while changing the address, then the
    // countdown of a rate limit, then the failure's message, then the phase's standard note.
    // Incorrect and expired codes are left to the standard note of their phase, so the service's
    // wording does not replace it. In WeChat mode the note stays empty and is hidden with its
    // icon.
    if (!wechatMode_) {
        if (current == Phase::editingEmail && isExpired_ && !failure) {
            note = localized("account.login.previousExpired");
        } else if (failureIs(failure, FailureCode::rateLimited) && wait > 0) {
            note = localized("account.login.rateLimited", {{"seconds", wait}});
        } else if (failure &&
                   !(failure->code == FailureCode::invalidVerificationCode &&
                     current == Phase::invalid) &&
                   !(failure->code == FailureCode::sessionExpired && current == Phase::expired)) {
            // Clipped again here: a failure made anywhere never lays out more than a note.
            note = widgets::localizedSentence(support::clippedToGraphemeClusters(
                failure->message, MirelServerEnvelope::kMaximumTextCharacters));
        } else {
            note = localized(loginPhaseNoteKey(current));
        }
    }
    // A failure turns the note red in any phase, so a failed request is noticed even where the
    // phase itself is harmless.
    const bool alarming =
        failure.has_value() || current == Phase::invalid || current == Phase::expired;
    const QColor noteColor =
        alarming ? Palette::dashboardDanger() : Palette::messageText(widgets::Appearance::light);
    // Expiry is tested first: an expired code shows the clock even if a failure is present as
    // well.
    const char* noteSymbol = current == Phase::expired                ? "clock"
                             : (current == Phase::invalid || failure) ? "exclamationmark.circle"
                                                                      : "checkmark.circle.fill";
    noteLabel_->setText(note);
    noteLabel_->setStyleSheet(colorRule(noteColor));
    noteIcon_->setPixmap(
        widgets::Icons::icon(noteSymbol, noteColor).pixmap(scaled(14), scaled(14)));
    noteLabel_->setVisible(!note.isEmpty());
    noteIcon_->setVisible(!note.isEmpty());
    refreshing_ = false;
}

}  // namespace mirel::account
